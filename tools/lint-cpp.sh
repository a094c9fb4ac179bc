#!/usr/bin/env bash
# Checks the C++ side with clang 16's tools, changing nothing:
#   format    every C++ file of src/, tests/, bench/ and tools/ is laid out as .clang-format says
#   tidy      clang-tidy's checks (.clang-tidy) over the sources of the Linux build, and over the
#             Windows sources through the cross build's compile database
#   reformat  lays every C++ file out as .clang-format says (this one changes the files)
# With no argument: format, then tidy. The compile databases come from configure-only build
# folders of their own (build/lint, build/lint-windows); nothing is compiled.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
format=clang-format-16
tidy=clang-tidy-16
mingw_cxx=x86_64-w64-mingw32-g++-posix
for tool in "$format" "$tidy" "$mingw_cxx"; do
  command -v "$tool" >/dev/null || { echo "lint-cpp: $tool is missing; tools/setup.sh installs it" >&2; exit 1; }
done

cpp_files() {
  find src tests bench tools -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | LC_ALL=C sort -z
}

check_format() {
  echo "lint-cpp: layout of the C++ files"
  local unformatted
  # --dry-run with -Werror fails a file that differs from its layout; the names are listed.
  unformatted=$(cpp_files | xargs -0 -P "$jobs" -n 8 sh -c \
    'for f; do '"$format"' --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh | LC_ALL=C sort)
  if [ -n "$unformatted" ]; then
    echo "$unformatted" | sed 's/^/  not laid out as .clang-format says: /'
    echo "lint-cpp: $(echo "$unformatted" | wc -l) files; tools/lint-cpp.sh reformat lays them out" >&2
    return 1
  fi
}

reformat() {
  cpp_files | xargs -0 -P "$jobs" -n 8 "$format" -i
}

# The translation units of a compile database that are ours: not the build's generated sources,
# nor the file whose dropped results must fail to compile (a test of its own checks that).
units_of() {
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json" |
    grep -F -e "$root/src/" -e "$root/tests/" -e "$root/bench/" -e "$root/tools/" |
    grep -vF "$root/tests/host/nodiscard/" | LC_ALL=C sort -u
}

check_tidy() {
  # The Linux build with clang, with the fuzz targets and the main road's test in it too (the
  # road test is only configured for a loopback cloud origin).
  cmake -S . -B build/lint -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-16 \
    -DCMAKE_CXX_COMPILER=clang++-16 -DCORVANE_FUZZ=ON -DCORVANE_CLOUD_ORIGIN=http://127.0.0.1:47613 \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || return 1
  cmake -S . -B build/lint-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || return 1

  local work status=0
  work=$(mktemp -d)
  mkdir "$work/failed"
  # clang-tidy's arguments for each database, one a line. Clang before 19 reports a lower C++20
  # concepts level than libstdc++ wants for <expected>, and the build defines the level on the
  # command line (cmake/Corvane.cmake): dropping clang's own definition first keeps that from
  # reading as a redefinition.
  printf '%s\n' -p build/lint --extra-arg-before=-U__cpp_concepts >"$work/linux.args"
  # The Windows core's database names the mingw-w64 GCC: clang reads it for the same target,
  # with GCC's C++ library headers, which clang does not find in their "12-posix" folder.
  {
    printf '%s\n' -p build/lint-windows --extra-arg-before=-U__cpp_concepts --extra-arg=-D__cpp_concepts=202002L \
      --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-std=c++2b
    "$mingw_cxx" -E -x c++ -v - </dev/null 2>&1 | sed -n '/search starts here:/,/End of search list/p' |
      sed -n 's/^ \(.*\/c++.*\)$/--extra-arg=-isystem\1/p'
  } >"$work/windows.args"

  # Of the Windows build, only the units that hold code for Windows: the rest is read in the
  # Linux build.
  {
    units_of build/lint | sed 's/^/linux /'
    units_of build/lint-windows | while read -r unit; do
      case "$unit" in
        */win32/* | */tests/windows/*) echo "windows $unit" ;;
        *) if grep -q '_WIN32' "$unit"; then echo "windows $unit"; fi ;;
      esac
    done
  } >"$work/units"
  # A database that names none of ours would pass without a look.
  if ! grep -q '^linux ' "$work/units" || ! grep -q '^windows ' "$work/units"; then
    echo "lint-cpp: a compile database names none of the sources" >&2
    rm -rf "$work"
    return 1
  fi

  echo "lint-cpp: clang-tidy over the Linux build and the Windows sources"
  # One pool for both, the tests (the slowest units) first.
  { grep -F " $root/tests/" "$work/units" || true; grep -vF " $root/tests/" "$work/units" || true; } |
    # Each unit's output is held until it is done, so that parallel runs do not interleave.
    xargs -P "$jobs" -d '\n' -n 1 bash -c '
      tidy=$1 work=$2 build=${3%% *} unit=${3#* }
      mapfile -t args <"$work/$build.args"
      out=$(mktemp)
      if ! "$tidy" --quiet "${args[@]}" "$unit" >"$out" 2>&1; then
        grep -Ev "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$" "$out" >"$work/failed/$build${unit//\//_}"
      fi
      rm -f "$out"' bash "$tidy" "$work"
  if [ -n "$(ls -A "$work/failed")" ]; then
    cat "$work/failed"/*
    echo "lint-cpp: clang-tidy found faults in $(ls "$work/failed" | wc -l) units" >&2
    status=1
  fi
  rm -rf "$work"
  return "$status"
}

case "${1:-all}" in
  format) check_format ;;
  tidy) check_tidy ;;
  reformat) reformat ;;
  all)
    status=0
    check_format || status=1
    check_tidy || status=1
    exit "$status"
    ;;
  *) echo "usage: tools/lint-cpp.sh [format|tidy|reformat]" >&2; exit 2 ;;
esac
