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

cpp_files() {
  find src tests bench tools -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | LC_ALL=C sort
}

check_format() {
  echo "lint-cpp: layout of the C++ files"
  local unformatted
  # --dry-run with -Werror fails a file that differs from its layout; the names are listed.
  unformatted=$(cpp_files | xargs -P "$jobs" -n 8 sh -c \
    'for f; do '"$format"' --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh | LC_ALL=C sort)
  if [ -n "$unformatted" ]; then
    echo "$unformatted" | sed 's/^/  not laid out as .clang-format says: /'
    echo "lint-cpp: $(echo "$unformatted" | wc -l) files; tools/lint-cpp.sh reformat lays them out" >&2
    return 1
  fi
}

reformat() {
  cpp_files | xargs -P "$jobs" -n 8 "$format" -i
}

# The translation units of a compile database that are ours: not the build's generated sources.
units_of() {
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json" |
    grep -E "^$root/(src|tests|bench|tools)/" | LC_ALL=C sort -u
}

# Runs clang-tidy on each unit read from stdin, all cores at once, with the database's folder
# and the extra arguments given; prints what the failing ones said and fails when one did.
tidy_units() {
  local failed status=0
  failed=$(mktemp -d)
  # Each unit's output is held until it is done, so that parallel runs do not interleave.
  xargs -P "$jobs" -n 1 bash -c '
    tidy=$1 failed=$2
    shift 2
    unit=${!#}
    out=$(mktemp)
    if ! "$tidy" --quiet -p "${@:1:$#-1}" "$unit" >"$out" 2>&1; then
      grep -Ev "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$" "$out" >"$failed/${unit//\//_}"
    fi
    rm -f "$out"' bash "$tidy" "$failed" "$@"
  if [ -n "$(ls -A "$failed")" ]; then
    cat "$failed"/*
    echo "lint-cpp: clang-tidy found faults in $(ls "$failed" | wc -l) units" >&2
    status=1
  fi
  rm -rf "$failed"
  return "$status"
}

check_tidy() {
  # Clang before 19 reports a lower C++20 concepts level than libstdc++ wants for <expected>;
  # the build defines the level on the command line (cmake/Corvane.cmake). Dropping clang's own
  # definition first keeps that from reading as a redefinition.
  local expected_level=(--extra-arg-before=-U__cpp_concepts)

  # The Linux build with clang, with the fuzz targets and the main road's test in it too (the
  # road test is only configured for a loopback cloud origin).
  cmake -S . -B build/lint -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-16 \
    -DCMAKE_CXX_COMPILER=clang++-16 -DCORVANE_FUZZ=ON -DCORVANE_CLOUD_ORIGIN=http://127.0.0.1:47613 \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  # The Windows core's compile database names the mingw-w64 GCC; clang reads it for the same
  # target, with GCC's C++ library headers, which clang does not find in its "12-posix" folder.
  cmake -S . -B build/lint-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  local windows_args=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-std=c++2b
                      --extra-arg=-D__cpp_concepts=202002L)
  local dir
  while read -r dir; do
    windows_args+=("--extra-arg=-isystem$dir")
  done < <("$mingw_cxx" -E -x c++ -v - </dev/null 2>&1 |
             sed -n '/search starts here:/,/End of search list/p' | sed -n 's/^ \(.*\/c++.*\)$/\1/p')

  echo "lint-cpp: clang-tidy over the Linux build"
  local status=0
  units_of build/lint | tidy_units build/lint "${expected_level[@]}" || status=1
  # Of the Windows build, the units that hold code for Windows only: the rest was read above.
  echo "lint-cpp: clang-tidy over the Windows sources"
  units_of build/lint-windows | while read -r unit; do
    case "$unit" in
      */win32/* | */tests/windows/*) echo "$unit" ;;
      *) if grep -q '_WIN32' "$unit"; then echo "$unit"; fi ;;
    esac
  done | tidy_units build/lint-windows "${expected_level[@]}" "${windows_args[@]}" || status=1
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
