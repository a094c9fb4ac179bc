// An in-memory stand-in for the desktop side, for page tests. It keeps the shell's contract:
// window.__CORVANE__ = { invoke(cmd, args) -> Promise (rejects with a plain string),
// listen(event, handler) -> Promise<unlisten> }. Loaded as a plain script (Playwright init script)
// or imported for its side effect (Vitest); both then call globalThis.__installCorvaneShim.
(function () {
  'use strict';

  function installDesktopShim(target, options) {
    options = options || {};
    const disk = Object.assign({ token: null, deviceId: null }, options.disk || {});
    const calls = [];
    const listeners = new Map();
    let nextListener = 1;
    const handlers = Object.assign({}, options.handlers || {});
    const failures = Object.assign({}, options.fail || {});
    const startLinks = options.startLinks === undefined ? null : options.startLinks;
    const hwId = options.hwId === undefined ? 'a'.repeat(64) : options.hwId;
    // The open Studio places and StudioMCP's setup as the desktop side sees them; a test may
    // change shim.studio at any time. `acceptedSetup`: the pasted text that configure accepts,
    // after which `placesAfterSetup` are listed; `listDelayMs` slows each listing;
    // `accountText`: what Studio answers to the Studio-login script ("0", "<id>\t<name>").
    const studio = Object.assign({ places: [], listDelayMs: 0, acceptedSetup: null, placesAfterSetup: null, accountText: null }, options.studio || {});
    function isAccountScript(args) {
      const params = args && args.request && args.request.params;
      return !!params && params.name === 'execute_luau' && /StudioService/.test(String(params.arguments && params.arguments.code));
    }

    function persist() {
      if (typeof options.onDisk === 'function') options.onDisk(Object.assign({}, disk));
      if (typeof target.__corvaneShimDisk === 'function') {
        Promise.resolve(target.__corvaneShimDisk(Object.assign({}, disk))).catch(function () {});
      }
    }

    const builtIn = {
      device_id: function (args) {
        if (!disk.deviceId) {
          disk.deviceId = (args && args.fresh) || '00000000-0000-4000-8000-000000000000';
          persist();
        }
        return disk.deviceId;
      },
      device_hw_id: function () {
        return hwId;
      },
      cloud_session_save: function (args) {
        if (!args || typeof args.token !== 'string') throw 'Could not save the cloud session';
        disk.token = args.token;
        persist();
        return null;
      },
      cloud_session_load: function () {
        return disk.token;
      },
      cloud_session_clear: function () {
        disk.token = null;
        persist();
        return null;
      },
      studio_list: function () {
        const answer = function () {
          if (studio.places.length) return { studios: JSON.parse(JSON.stringify(studio.places)) };
          return { studios: [], program: null, diagnostic: null, issue: null };
        };
        if (!studio.listDelayMs) return answer();
        return new Promise(function (resolve) {
          setTimeout(function () {
            resolve(answer());
          }, studio.listDelayMs);
        });
      },
      studio_mcp_configure: function (args) {
        const input = String((args && args.input) || '').trim();
        if (studio.acceptedSetup === null || input !== studio.acceptedSetup) throw 'StudioMCP is not available here';
        if (studio.placesAfterSetup) studio.places = studio.placesAfterSetup;
        return null;
      },
      studio_mcp_clear: function () {
        return null;
      },
      studio_rpc: function (args) {
        if (studio.accountText !== null && isAccountScript(args)) {
          return { jsonrpc: '2.0', id: args.request.id, result: { content: [{ type: 'text', text: studio.accountText }] } };
        }
        throw 'StudioMCP is not available here';
      },
      'plugin:app|version': function () {
        // The program's version (from its configuration) unless the test gives one.
        return options.version || __APP_VERSION__;
      },
      'plugin:deep-link|get_current': function () {
        return startLinks;
      },
      'plugin:opener|open_url': function () {
        return null;
      },
      'plugin:window|set_theme': function () {
        return null;
      },
      'plugin:updater|check': function () {
        return null;
      },
      'plugin:process|restart': function () {
        return null;
      },
    };

    const bridge = {
      invoke: function (cmd, args) {
        calls.push({ cmd: cmd, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
        return new Promise(function (resolve, reject) {
          try {
            if (Object.prototype.hasOwnProperty.call(failures, cmd)) throw failures[cmd];
            const handler = handlers[cmd] || builtIn[cmd];
            if (!handler) throw 'Unknown command ' + cmd;
            Promise.resolve(handler(args)).then(resolve, function (e) {
              reject(typeof e === 'string' ? e : String((e && e.message) || e));
            });
          } catch (e) {
            reject(typeof e === 'string' ? e : String((e && e.message) || e));
          }
        });
      },
      listen: function (event, handler) {
        const id = nextListener++;
        if (!listeners.has(event)) listeners.set(event, new Map());
        listeners.get(event).set(id, handler);
        return Promise.resolve(function () {
          const set = listeners.get(event);
          if (set) set.delete(id);
          return Promise.resolve();
        });
      },
    };

    const shim = {
      disk: disk,
      calls: calls,
      handlers: handlers,
      fail: failures,
      studio: studio,
      /** Delivers an event to every listener, as the shell does. */
      emit: function (event, payload) {
        const set = listeners.get(event);
        if (!set) return 0;
        for (const handler of Array.from(set.values())) handler({ event: event, payload: payload });
        return set.size;
      },
      listenerCount: function (event) {
        const set = listeners.get(event);
        return set ? set.size : 0;
      },
      callsOf: function (cmd) {
        return calls.filter(function (c) {
          return c.cmd === cmd;
        });
      },
    };

    target.__CORVANE__ = bridge;
    target.__corvaneShim = shim;
    return shim;
  }

  globalThis.__installCorvaneShim = installDesktopShim;
})();
