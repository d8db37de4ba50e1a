// The page's side of the web machine (platform/web.cpp): the canvas, the
// page's turns, the sound through WebAudio, the stops of the virtual clock.
// The page's script (web/page.js) sets Module.canvas and the Module.zds*
// hooks; under node, the runner sets Module.zdsQuery and Module.zdsOut.

mergeInto(LibraryManager.library, {
  // Wakes the show from the browser's turn. The show may end inside (a quit
  // exits from deep in it): that exit is its end, not an error of the page.
  $zdsWake: function(wakeUp, value) {
    try {
      wakeUp(value);
    } catch (e) {
      if (!(e && e.name == 'ExitStatus')) throw e;
    }
  },

  // What the page needs to follow a run it starts: the unwinding that
  // carries main across the browser's turns (main's real return comes
  // through it) and the runtime's exit, in this instance of the program.
  $zdsPage__deps: ['$Asyncify'],
  $zdsPage__postset: "Module['zdsAsyncify'] = Asyncify; Module['zdsExit'] = function(status) { exit(status); };",
  $zdsPage: {},

  zds_web_query__deps: ['malloc', '$zdsPage'],
  zds_web_query: function() {
    var q = Module['zdsQuery'];
    if (q === undefined) q = typeof location != 'undefined' ? location.search.replace(/^\?/, '') : '';
    var size = lengthBytesUTF8(q) + 1;
    var p = _malloc(size);
    stringToUTF8(q, p, size);
    return p;
  },

  zds_web_now: function() { return performance.now(); },

  // The next animation frame; a tab in the background gets none, so a timer
  // stands in for them there and the show goes on at whatever pace it gets.
  zds_web_wait_frame__deps: ['$Asyncify', '$zdsWake'],
  zds_web_wait_frame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var woken = false;
      function wake() { if (!woken) { woken = true; zdsWake(wakeUp); } }
      if (typeof requestAnimationFrame == 'function') requestAnimationFrame(wake);
      setTimeout(wake, 100);
    });
  },

  // The browser's turn (its events, the sound callbacks), back at once.
  // Under node there is nothing to give a turn to.
  zds_web_yield__deps: ['$Asyncify', '$zdsWake'],
  zds_web_yield: function() {
    if (ENVIRONMENT_IS_NODE) return;
    return Asyncify.handleSleep(function(wakeUp) {
      var channel = new MessageChannel();
      channel.port1.onmessage = function() { zdsWake(wakeUp); };
      channel.port2.postMessage(0);
    });
  },

  zds_web_sleep__deps: ['$Asyncify', '$zdsWake'],
  zds_web_sleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) { setTimeout(function() { zdsWake(wakeUp); }, ms); });
  },

  zds_web_draw: function(rgba) {
    var canvas = Module['canvas'];
    if (!canvas) return;
    if (!Module.zdsImage) {
      Module.zdsContext = canvas.getContext('2d');
      Module.zdsImage = Module.zdsContext.createImageData(320, 200);
    }
    Module.zdsImage.data.set(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
    Module.zdsContext.putImageData(Module.zdsImage, 0, 0);
  },

  zds_web_graphics: function(on) {
    if (Module['zdsOnGraphics']) Module['zdsOnGraphics'](!!on);
  },

  // The audio context the page made at its click, once it runs: a script
  // processor renders the module into it. Each buffer's frames are heard
  // from the buffer's playback time on; the position is read against the
  // context's output timestamp (which allows for the output latency).
  zds_web_audio_open__deps: ['$Asyncify', '$zdsWake'],
  zds_web_audio_open: function(frames, rate) {
    var ctx = Module['zdsAudioContext'];
    if (!ctx || ctx.sampleRate != rate || !ctx.createScriptProcessor) return 0;
    return Asyncify.handleSleep(function(wakeUp) {
      var asked = performance.now();
      (function check() {
        if (ctx.state != 'running') {
          if (performance.now() - asked > 3000) zdsWake(wakeUp, 0);
          else setTimeout(check, 20);
          return;
        }
        var node = ctx.createScriptProcessor(frames, 0, 2);
        var audio = Module.zdsAudio = {ctx: ctx, node: node, frames: frames, rate: rate,
                                       rendered: 0, segments: [], heard: 0};
        node.onaudioprocess = function(e) {
          var p = Module['_web_render_audio'](frames) >> 1;
          var left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
          for (var i = 0; i < frames; ++i) {
            left[i] = HEAP16[p + 2 * i] / 32768;
            right[i] = HEAP16[p + 2 * i + 1] / 32768;
          }
          audio.segments.push({time: e.playbackTime, frame: audio.rendered});
          if (audio.segments.length > 32) audio.segments.shift();
          audio.rendered += frames;
        };
        node.connect(ctx.destination);
        zdsWake(wakeUp, 1);
      })();
    });
  },

  // The frame heard now: never past the frames rendered, never backwards.
  zds_web_audio_position: function() {
    var audio = Module.zdsAudio;
    if (!audio) return 0;
    var ctx = audio.ctx, t;
    var stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0)
      t = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    else
      t = ctx.currentTime - (ctx.outputLatency || 0);
    var heard = 0;
    for (var i = 0; i < audio.segments.length; ++i) {
      var s = audio.segments[i];
      if (s.time <= t) heard = s.frame + Math.min(audio.frames, (t - s.time) * audio.rate);
    }
    heard = Math.max(audio.heard, Math.min(heard, audio.rendered));
    audio.heard = heard;
    return heard;
  },

  zds_web_audio_close: function() {
    var audio = Module.zdsAudio;
    if (!audio) return;
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
  },

  // A stop of the virtual clock: in the page, the picture in the canvas
  // until the page calls Module.zdsContinue(); under node, the picture
  // written to Module.zdsOut as NNNNNNN.rgba.
  zds_web_stop__deps: ['$Asyncify', '$zdsWake', 'zds_web_draw'],
  zds_web_stop: function(tick, refresh, rgba) {
    if (ENVIRONMENT_IS_NODE) {
      var name = Module['zdsOut'] + '/' + String(tick).padStart(7, '0') + '.rgba';
      require('fs').writeFileSync(name, HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
      return;
    }
    _zds_web_draw(rgba);
    return Asyncify.handleSleep(function(wakeUp) {
      Module['zdsContinue'] = function() { Module['zdsContinue'] = null; zdsWake(wakeUp); };
      if (Module['zdsOnStop']) Module['zdsOnStop'](tick, refresh);
    });
  },

  zds_web_run: function(name, begins) {
    if (Module['zdsOnRun']) Module['zdsOnRun'](UTF8ToString(name), !!begins);
  },

  zds_web_report: function(line) {
    var text = UTF8ToString(line);
    if (Module['zdsReport']) Module['zdsReport'](text);
    else err(text);
  },
});
