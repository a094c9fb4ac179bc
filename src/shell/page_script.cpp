/*
 * Holds the JavaScript that is injected into the page and fills its four placeholders for one
 * launch. In the script, invoke posts each command as JSON text together with the launch key and
 * turns the parsed reply into a resolved or rejected promise. listen keeps the handler function in
 * a page-side map and gives the shell only a numeric id. For an event the shell calls the receiver
 * function, which runs the map's handlers whose event name matches. The click and mousedown
 * listeners end in invoke too, so they use the same channel as the page's own calls.
 */
#include "shell/page_script.hpp"

namespace corvane::shell {

namespace {

// Injected at document start into the top frame of window "main" only.
constexpr std::string_view kScript = R"JS(
// The page <-> shell contract.
//   window.__CORVANE__ (frozen):
//     invoke(cmd, args?) -> Promise: resolves with the command's JSON result, rejects with a
//       plain string, the error text. Plugin commands are "plugin:<plugin>|<command>", e.g.
//       "plugin:opener|open_url" {url}, "plugin:deep-link|get_current", "plugin:app|version".
//     listen(event, handler) -> Promise<unlisten>: handler receives {event, payload};
//       unlisten() -> Promise<void>. Built on "plugin:event|listen" / "plugin:event|unlisten".
//   An element carrying the attribute data-corvane-drag-region moves the window when pressed
//   and maximises or restores it on a double click.
//   A primary click on an http(s), mailto or tel link with target "_blank", or with Ctrl or
//   Shift held, opens it in the system's browser instead of navigating.
(() => {
  'use strict';
  const key = @KEY@;
  const channel = window.webkit.messageHandlers.@CHANNEL@;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const text = (e) => (e !== null && typeof e === 'object' && 'message' in e ? String(e.message) : String(e));

  function invoke(cmd, args) {
    let message;
    try {
      message = stringify({ cmd: String(cmd), args: args === undefined ? {} : args, key });
    } catch (e) {
      return Promise.reject(text(e));
    }
    return post(message).then((reply) => {
      const answer = parse(reply);
      if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw String(answer.error);
      return answer.ok;
    }, (e) => { throw text(e); });
  }

  const listeners = new Map();
  let nextListener = 1;

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('The event handler must be a function');
    const id = nextListener++;
    listeners.set(id, { event: String(event), handler });
    return invoke('plugin:event|listen', { event: String(event), handler: id }).then(
      () => async () => {
        if (!listeners.delete(id)) return;
        await invoke('plugin:event|unlisten', { event: String(event), eventId: id });
      },
      (e) => { listeners.delete(id); throw e; });
  }

  function deliver(event, payloadText) {
    const payload = parse(payloadText);
    for (const entry of Array.from(listeners.values())) {
      if (entry.event !== event) continue;
      try { entry.handler({ event, payload }); } catch (e) { setTimeout(() => { throw e; }); }
    }
  }

  Object.defineProperty(window, '@RECEIVER@', { value: deliver, writable: false, configurable: false });
  Object.defineProperty(window, '__CORVANE__', {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false, enumerable: true,
  });

  const externalScheme = /^(https?|mailto|tel):/i;
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.altKey || e.metaKey) return;
    const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!link) return;
    const url = link.href;
    if (!externalScheme.test(url)) return;
    if (link.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    e.preventDefault();
    invoke('plugin:opener|open_url', { url }).catch(() => {});
  });

  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute('@DRAG@')) return;
    e.preventDefault();
    if (e.detail === 2) invoke('plugin:window|internal_toggle_maximize').catch(() => {});
    else invoke('plugin:window|start_dragging').catch(() => {});
  });
})();
)JS";

// Works on its own copy of the text, which lets page_script move the growing script through
// successive calls. `from` must not be empty: an empty pattern matches at every position, so the
// loop would never end.
std::string replace(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // matched again. Replacing "a" with "aa" in "ba" gives "baa", continues at index 3 and stops
  // there.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// A key of ab12 turns the script's line into const key = 'ab12'. The later passes also scan the
// inserted key, which is harmless because hexadecimal digits cannot form a placeholder.
std::string page_script(std::string_view launch_key) {
  // The key is hexadecimal, so it needs no escaping inside the quotes.
  std::string script = replace(std::string(kScript), "@KEY@", "'" + std::string(launch_key) + "'");
  // This name lands unquoted after a dot, so it has to be a valid JavaScript identifier.
  script = replace(std::move(script), "@CHANNEL@", kChannelName);
  // The receiver and drag names land inside single-quoted strings, so neither may contain a quote
  // or a backslash.
  script = replace(std::move(script), "@RECEIVER@", kEventReceiver);
  return replace(std::move(script), "@DRAG@", kDragAttribute);
}

}  // namespace corvane::shell
