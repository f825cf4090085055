// The browser's side of the page's machine (src/web/web_platform.h): the canvas, the keys and taps,
// Web Audio, the show clock that stands still while the page is hidden, and the page's modes. It
// runs before the program and is reached from it as Module.web.
(() => {
  const params = new URLSearchParams(location.search);
  const web = (Module.web = {});
  // The steps to the first text, for whoever times the page's start (performance marks).
  Module.preRun = [() => performance.mark('demo-wasm-ready')];
  // index.html has begun to fetch and compile the wasm before this script came: it is instantiated
  // from there.
  if (Module.wasmCompiled)
    Module.instantiateWasm = (imports, receive) => {
      Module.wasmCompiled.then((compiled) => WebAssembly.instantiate(compiled, imports))
        .then((instance) => receive(instance));
      return {};
    };
  // 0 the show; on the virtual clock 1 demo-digest's lines, 2 each effect's frame time, 3 the
  // frames listed held on the canvas one after another.
  web.mode = params.has('digest') ? 1 : params.has('bench') ? 2 : params.has('hold') ? 3 : 0;
  web.hold = web.mode === 3 ? params.get('hold').split(',').map(Number) : [];
  // The frame held, and how it is let go; the picture as it is on the canvas, RGBA.
  web.heldFrame = -1;
  web.held = (frame) => new Promise((resolve) => {
    web.heldFrame = frame;
    web.release = () => {
      web.heldFrame = -1;
      resolve();
    };
  });
  web.timeline = params.has('timeline') ? 1 : 0;
  web.seed = Number(params.get('seed') || 1);
  web.fps = Number(params.get('fps') || 70);
  web.lines = [];
  if (web.mode !== 0) Module.print = (line) => web.lines.push(line);
  web.ended = (code) => {
    web.exitCode = code;
    document.body.dataset.ended = String(code);
  };

  // The show clock: performance.now() less the time the page was hidden. Hidden, the page pauses
  // picture and music together: the browser stops its animation frames and the sound is suspended.
  // A picture that caught up instead would start the next effect late, out of step with its music
  // for the whole effect; paused, the show goes on where it was left, as it would have played.
  let hiddenSince = document.hidden ? performance.now() : null;
  let hiddenTotal = 0;
  let lastShown = 0;
  web.showMs = () => (hiddenSince !== null ? hiddenSince : performance.now()) - hiddenTotal;
  const showTime = (t) => (lastShown = Math.max(lastShown, t - hiddenTotal));
  document.addEventListener('visibilitychange', () => {
    const now = performance.now();
    if (document.hidden) {
      if (hiddenSince === null) hiddenSince = now;
      if (audio && audio.state === 'running') audio.suspend();
    } else {
      if (hiddenSince !== null) hiddenTotal += now - hiddenSince;
      hiddenSince = null;
      if (audio && audio.state === 'suspended') audio.resume();
    }
  });

  // The canvas: the picture (320x200 or the 720x400 text screen) goes to a whole-number multiple,
  // nearest, then linearly filtered into the 4:3 box: the window's sharp-bilinear look.
  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d', { alpha: false });
  const picture = document.createElement('canvas');
  const pictureContext = picture.getContext('2d');
  const sharp = document.createElement('canvas');
  const sharpContext = sharp.getContext('2d');
  const present = () => {
    if (!web.pictureWidth) return;
    const at = Module._web_fit_box(canvas.width, canvas.height) >> 2;
    const [x, y, w, h] = HEAP32.subarray(at, at + 4);
    const kx = Math.max(1, Math.floor(w / picture.width));
    const ky = Math.max(1, Math.floor(h / picture.height));
    if (sharp.width !== picture.width * kx || sharp.height !== picture.height * ky) {
      sharp.width = picture.width * kx;
      sharp.height = picture.height * ky;
    }
    sharpContext.imageSmoothingEnabled = false;
    sharpContext.drawImage(picture, 0, 0, sharp.width, sharp.height);
    screen.fillStyle = '#000';
    screen.fillRect(0, 0, canvas.width, canvas.height);
    screen.imageSmoothingEnabled = true;
    screen.imageSmoothingQuality = 'low';
    screen.drawImage(sharp, x, y, w, h);
  };
  const fit = () => {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    canvas.height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    present();
  };
  addEventListener('resize', fit);
  fit();
  web.draw = (bytes, width, height) => {
    if (picture.width !== width || picture.height !== height) {
      picture.width = width;
      picture.height = height;
    }
    web.pictureWidth = width;
    if (width === 320) web.graphicsFrames = (web.graphicsFrames || 0) + 1;
    const pixels = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length);
    pictureContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    present();
    if (web.firstTextMs === undefined) {
      performance.mark('demo-first-draw');
      web.firstTextMs = null;
      // When the frame with the first text has been drawn.
      requestAnimationFrame(() => setTimeout(() => (web.firstTextMs = performance.now())));
    }
  };
  web.picturePixels = () => Array.from(pictureContext.getImageData(0, 0, picture.width, picture.height).data);
  // The program goes on once the browser has drawn that frame (a message is the first task after
  // it): what it draws next goes on the screen with the next frame, whose time stamp it is given as
  // that picture's presentation time. Going on from the animation frame's callback would put the
  // next picture on the screen with this frame, before the time it was drawn for.
  const afterFrame = new MessageChannel();
  const waiting = [];
  afterFrame.port1.onmessage = () => waiting.shift()();
  web.nextFrame = () => new Promise((resolve) => requestAnimationFrame((t) => {
    const at = showTime(t);
    // The sound's queue is topped up with every frame too: on a loaded machine the frames may be
    // all the page's thread gets round to.
    fill();
    waiting.push(() => resolve(at));
    afterFrame.port2.postMessage(0);
  }));

  // Keys as the DOS program reads them: the character typed, Enter 13, Escape 27, Backspace 8,
  // Tab 9, Ctrl with a letter its control code, every other key 0. Modifiers alone are no key;
  // Alt+Enter switches full screen; the browser keeps its own shortcuts (Ctrl, Cmd, F1..F12).
  web.keys = [];
  let keyWaiter = null;
  const pushKey = (code) => {
    unlockAudio();
    if (web.keys.length < 16) web.keys.push(code);
    if (keyWaiter) keyWaiter();
  };
  web.waitKey = (ms) =>
    new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        keyWaiter = null;
        resolve();
      };
      const timer = setTimeout(done, ms);
      keyWaiter = done;
    });
  const toggleFullscreen = () => {
    const root = document.documentElement;
    if (document.fullscreenElement || document.webkitFullscreenElement)
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    else if (root.requestFullscreen || root.webkitRequestFullscreen)
      (root.requestFullscreen || root.webkitRequestFullscreen).call(root);
  };
  const modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock',
                             'ScrollLock', 'Fn', 'Dead']);
  const named = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (modifiers.has(e.key) || e.metaKey || (e.ctrlKey && e.altKey) || /^F\d+$/.test(e.key)) return;
    let code = 0;
    if (e.key.length === 1) {
      code = e.key.charCodeAt(0);
      if (e.ctrlKey && /^[a-z]$/i.test(e.key)) code &= 31;
      else if (e.ctrlKey) return;
      if (code >= 128) code = 0;
    } else if (e.ctrlKey) {
      return;
    } else if (e.key in named) {
      code = named[e.key];
    }
    e.preventDefault();
    pushKey(code);
  });

  // A tap or a click is a key (Enter); two within a moment switch full screen instead. While the
  // sound menu waits, only its buttons answer: a phone has no other way to say 1 or 7.
  const menu = document.getElementById('menu-keys');
  let menuShown = false;
  web.menuKeys = (shown) => {
    menuShown = !!shown;
    menu.hidden = !shown;
  };
  for (const button of menu.querySelectorAll('button'))
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      pushKey(Number(button.dataset.key));
    });
  let tapTimer = null;
  addEventListener('pointerdown', (e) => {
    if (e.button > 0) return;
    unlockAudio();
    if (tapTimer !== null) {
      clearTimeout(tapTimer);
      tapTimer = null;
      toggleFullscreen();
      return;
    }
    tapTimer = setTimeout(() => {
      tapTimer = null;
      if (!menuShown) pushKey(13);
    }, 300);
  });

  // Web Audio. The player's frames are rendered here, on the page's thread, and played by an
  // AudioWorklet on the browser's audio thread from a queue kept a little ahead of it: a busy or
  // loaded page then delays the rendering, not the sound. Where there is no AudioWorklet (a page
  // served over plain http is no secure context) a ScriptProcessor renders each block as it is
  // asked for. Either way the output says at which context frame each run of the stream's frames
  // began (a run ends when the queue ran dry), so that the frame heard now is found from the
  // output's time stamp.
  const Block = 1024;
  // Queued ahead of the worklet: enough for the page to be held up a while without a gap. It
  // delays nothing: the frame heard is found however far ahead the rendering is.
  const QueuedSeconds = 0.5;
  let queuedFrames = 0;
  const processorSource = `
    class DemoOutput extends AudioWorkletProcessor {
      constructor() {
        super();
        this.queue = [];
        this.at = 0;
        this.played = 0;
        this.playing = false;
        this.port.onmessage = (e) => this.queue.push(e.data);
      }
      process(inputs, outputs) {
        const [left, right] = outputs[0];
        const n = left.length;
        let i = 0;
        while (i < n && this.queue.length) {
          const block = this.queue[0];
          if (!this.playing) {
            this.playing = true;
            this.port.postMessage({ run: currentFrame + i, stream: this.played });
          }
          const take = Math.min(n - i, block.length / 2 - this.at);
          for (let k = 0; k < take; ++k) {
            left[i + k] = block[2 * (this.at + k)];
            right[i + k] = block[2 * (this.at + k) + 1];
          }
          i += take;
          this.at += take;
          this.played += take;
          if (this.at * 2 === block.length) {
            this.queue.shift();
            this.at = 0;
            this.port.postMessage({ played: this.played });
          }
        }
        if (i < n) {
          left.fill(0, i);
          right.fill(0, i);
          if (this.playing) this.port.postMessage({ dry: this.played });
          this.playing = false;
        }
        return true;
      }
    }
    registerProcessor('demo-output', DemoOutput);`;
  // What has been played, for anyone who asks (the tests): frames played, the loudest sample, and
  // which way ('worklet' or 'script').
  web.audioFrames = 0;
  web.audioPeak = 0;
  let audio = null;
  let worklet = null;
  let node = null;
  // Each stretch the output played without a gap: from context frame `run` on, the stream's frames
  // from `stream` on, up to `end`, where the queue ran dry.
  let runs = [];
  let rendered = 0;
  const unlockAudio = () => {
    if (audio && audio.state === 'suspended' && !document.hidden) audio.resume();
  };
  // The player's next frames, stereo, into left and right or interleaved into one array.
  const render = (frames, left, right) => {
    const at = Module._web_audio_render(frames) >> 1;
    const samples = at ? HEAP16.subarray(at, at + 2 * frames) : null;
    let peak = web.audioPeak;
    for (let i = 0; i < frames; ++i) {
      const l = samples ? samples[2 * i] : 0;
      const r = samples ? samples[2 * i + 1] : 0;
      if (right) {
        left[i] = l / 32768;
        right[i] = r / 32768;
      } else {
        left[2 * i] = l / 32768;
        left[2 * i + 1] = r / 32768;
      }
      peak = Math.max(peak, Math.abs(l), Math.abs(r));
    }
    web.audioPeak = peak;
    rendered += frames;
  };
  const newRun = (run, stream) => {
    runs.push({ run, stream, end: Infinity });
    if (runs.length > 64) runs.shift();
  };
  // The worklet's queue topped up (never from within the program's own call: it starts the sound
  // and the music after it).
  function fill() {
    while (node && node.port && rendered - web.audioFrames < queuedFrames) {
      const block = new Float32Array(2 * Block);
      render(Block, block);
      node.port.postMessage(block, [block.buffer]);
    }
  }
  const workletNode = () => {
    const n = new AudioWorkletNode(audio, 'demo-output', { numberOfInputs: 0, outputChannelCount: [2] });
    n.port.onmessage = (e) => {
      const m = e.data;
      if (m.run !== undefined) newRun(m.run, m.stream);
      else if (m.dry !== undefined && runs.length) runs[runs.length - 1].end = m.dry;
      if (m.played !== undefined) web.audioFrames = m.played;
      if (n === node) fill();
    };
    return n;
  };
  const scriptNode = () => {
    const n = audio.createScriptProcessor(Block, 0, 2);
    n.onaudioprocess = (e) => {
      const out = e.outputBuffer;
      const stream = rendered;
      render(out.length, out.getChannelData(0), out.getChannelData(1));
      runs.push({ run: Math.round(e.playbackTime * audio.sampleRate), stream, end: rendered });
      if (runs.length > 64) runs.shift();
      web.audioFrames = rendered;
    };
    return n;
  };
  web.audioOpen = (rate) => {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    try {
      audio = new Context({ sampleRate: rate, latencyHint: 'playback' });
    } catch (e) {
      try {
        audio = new Context();
      } catch (e2) {
        return 0;
      }
    }
    if (document.hidden) audio.suspend();
    worklet = null;
    if (audio.audioWorklet && window.AudioWorkletNode) {
      const url = URL.createObjectURL(new Blob([processorSource], { type: 'text/javascript' }));
      worklet = audio.audioWorklet.addModule(url).then(() => true, () => false);
      worklet.finally(() => URL.revokeObjectURL(url));
    }
    web.audioRate = audio.sampleRate;
    queuedFrames = QueuedSeconds * audio.sampleRate;
    return audio.sampleRate;
  };
  web.audioStart = () => {
    if (!audio || node) return;
    runs = [];
    rendered = 0;
    web.audioFrames = 0;
    const context = audio;
    const connect = (made) => {
      if (audio !== context || node) return;
      node = made();
      node.connect(audio.destination);
      fill();
    };
    const through = (ready) => {
      web.audioPath = ready ? 'worklet' : 'script';
      connect(ready ? workletNode : scriptNode);
    };
    if (worklet) worklet.then(through);
    else through(false);
  };
  web.audioStop = () => {
    if (!node) return;
    if (node.port) node.port.onmessage = null;
    else node.onaudioprocess = null;
    node.disconnect();
    node = null;
  };
  web.audioClose = () => {
    web.audioStop();
    if (audio) audio.close();
    audio = null;
  };
  // The context frame heard now: the output's time stamp, carried forward to this moment.
  const heardContextFrame = () => {
    const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
    const time = stamp && stamp.performanceTime > 0 && audio.state === 'running'
      ? stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000
      : audio.currentTime - (audio.outputLatency || audio.baseLatency || 0);
    return time * audio.sampleRate;
  };
  web.audioHeardFrame = () => {
    if (!audio || runs.length === 0) return 0;
    const at = heardContextFrame();
    for (let i = runs.length - 1; i >= 0; --i) {
      const r = runs[i];
      if (r.run <= at) return Math.min(r.end, r.stream + Math.floor(at - r.run));
    }
    return runs[0].stream;
  };
})();
