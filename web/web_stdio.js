// The web edition's standard streams and its link to the page (included in
// each program's JavaScript ahead of the rest; runs in a Web Worker).
//
// The page starts the worker with Module.terralog = {input, env, files}:
//   input  a SharedArrayBuffer: sixteen 32-bit words, then a ring of bytes.
//          Word 0 counts the bytes the page has put in, word 1 those taken
//          here; word 2 holds flags (1: the end of input, 2: the page wants
//          the picture); word 3 counts the bytes of output the page's
//          terminal has shown. The page wakes a waiting program with
//          Atomics.notify on word 0, a writing one on word 3. The counts
//          wrap at 2^32 and are compared by their difference. Words 4-8
//          hold a drag on the picture (4: 1 while it waits here, then from
//          x, y to x, y in dots), words 9-12 the wheel (9: 1 while it waits,
//          then x, y, steps up); the page writes one only when its word
//          4 or 9 is 0, this side sets it to 0 once it has read it.
//   env    environment variables for the run (TERRALOG_ASPECT, ...);
//   files  [{name, data}] with data a Blob (a File the user opened): each
//          is read where it is, through a read-only file system mounted
//          at /maps, and named in the working directory (/home/web_user)
//          by a link.
// Standard input blocks in Atomics.wait until the page has a byte, so the
// programs read their dialogue and keys as they do natively. Standard input
// gives one byte a read, so that stdio never holds a byte the keyboard's
// "key waiting" test cannot see. Output waits while more than kPending
// bytes are still on their way to the terminal, so that the terminal never
// has more to take than it can hold.
//
// Messages to the page: {type: "out", fd, data} for what fd 1 or 2 wrote;
// "waiting" when the program first waits for input; "graphics" {on,
// monitor}; "frame" {width, height, rgb}; "picture" {png} when asked for,
// "snapshot" {png} when the display returns to text; "readout" {text,
// answers} when the live view's change; "exit" {status,
// files} with every file the run wrote, wherever: [{path, data}], path as
// absolute, or relative to the working directory below it.
var terralogWeb = (function () {
  var setup = Module['terralog'];
  var words = new Int32Array(setup.input, 0, 4);
  var ring = new Uint8Array(setup.input, 64);
  var pointerWords = new Int32Array(setup.input, 0, 16);
  var kEnd = 1, kPictureWanted = 2;
  var kPending = 1 << 20;
  var kMaps = '/maps';
  var posted = 0;  // bytes of output posted, modulo 2^32
  var waitingTold = false;
  var inputAt = 0;  // when the last byte of input was taken (ms, page clock)
  var inGraphics = false;  // only then is a wish for the picture answered
  var atStart = {};  // path -> true for every file there before the run
  // The page's own files, which are no output of the program.
  var own = {'/tmp/terralog-picture.png': true};

  // Milliseconds on the page's clock (performance.now() there).
  var pageOrigin = setup.timeOrigin || performance.timeOrigin;
  function now() { return performance.timeOrigin + performance.now() - pageOrigin; }

  function available() { return Atomics.load(words, 0) !== Atomics.load(words, 1); }
  function ended() { return (Atomics.load(words, 2) & kEnd) !== 0; }

  // Waits up to timeout_ms (forever if negative) for input or a request.
  function idle(timeout_ms) {
    if (available() || ended() || (inGraphics && (Atomics.load(words, 2) & kPictureWanted))) return;
    if (!waitingTold) {
      waitingTold = true;
      postMessage({type: 'waiting'});
    }
    Atomics.wait(words, 0, Atomics.load(words, 0), timeout_ms < 0 ? Infinity : timeout_ms);
  }

  var input = {
    read: function (stream, buffer, offset, length) {
      if (length === 0) return 0;
      while (!available()) {
        if (ended()) return 0;
        idle(-1);
      }
      var taken = Atomics.load(words, 1);
      buffer[offset] = ring[(taken >>> 0) % ring.length];
      Atomics.store(words, 1, taken + 1);
      waitingTold = false;
      inputAt = now();
      return 1;
    },
    poll: function () { return available() || ended() ? 1 /* POLLIN */ : 0; },
  };
  function output(fd) {
    return {
      write: function (stream, buffer, offset, length) {
        for (;;) {
          var shown = Atomics.load(words, 3);
          if (((posted - shown) | 0) <= kPending) break;
          Atomics.wait(words, 3, shown);
        }
        var bytes = new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice();
        postMessage({type: 'out', fd: fd, data: bytes}, [bytes.buffer]);
        posted = (posted + length) | 0;
        return length;
      },
      poll: function () { return 4; /* POLLOUT */ },
    };
  }

  function take(flag, count, at) {
    if (Atomics.load(pointerWords, flag) === 0) return false;
    for (var i = 0; i < count; i++) HEAP32[at + i] = Atomics.load(pointerWords, flag + 1 + i);
    Atomics.store(pointerWords, flag, 0);
    return true;
  }

  function postFile(type, path) {
    try {
      var png = FS.readFile(path);
      postMessage({type: type, png: png}, [png.buffer]);
    } catch (e) {
      // no picture was written: nothing to send
    }
  }

  // Every regular file below `dir`, but in /dev, /proc and the opened maps.
  function walk(dir, visit) {
    var names;
    try {
      names = FS.readdir(dir);
    } catch (e) {
      return;
    }
    names.forEach(function (name) {
      if (name === '.' || name === '..') return;
      var path = (dir === '/' ? '' : dir) + '/' + name;
      if (path === '/dev' || path === '/proc' || path === kMaps) return;
      var st;
      try {
        st = FS.lstat(path);
      } catch (e) {
        return;
      }
      if (FS.isDir(st.mode)) walk(path, visit);
      else if (FS.isFile(st.mode)) visit(path);
    });
  }

  // A path as the user would name it: below the working directory or its
  // parent, relative to it; else absolute.
  function shownPath(path) {
    var cwd = FS.cwd();
    var parent = cwd.slice(0, cwd.lastIndexOf('/'));
    if (path.indexOf(cwd + '/') === 0) return path.slice(cwd.length + 1);
    if (parent !== '' && path.indexOf(parent + '/') === 0 && path.indexOf('/', parent.length + 1) < 0)
      return '..' + path.slice(parent.length);
    return path;
  }

  function writtenFiles() {
    var out = [];
    walk('/', function (path) {
      if (atStart[path] || own[path]) return;
      out.push({path: shownPath(path), data: FS.readFile(path)});
    });
    return out;
  }

  Module['noFSInit'] = true;  // the standard streams are made here
  Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    FS.init.initialized = true;
    var major = 64;
    [input, output(1), output(2)].forEach(function (ops, i) {
      FS.registerDevice(FS.makedev(major + i, 0), ops);
      FS.mkdev(['/dev/stdin', '/dev/stdout', '/dev/stderr'][i], FS.makedev(major + i, 0));
    });
    FS.open('/dev/stdin', 0);   // fd 0
    FS.open('/dev/stdout', 1);  // fd 1
    FS.open('/dev/stderr', 1);  // fd 2
    if (typeof ENV !== 'undefined') {  // only where the program reads its environment
      ENV['TERRALOG_SCREEN'] = 'browser';  // the page's canvas
      Object.keys(setup.env || {}).forEach(function (k) { ENV[k] = String(setup.env[k]); });
    }
    if (setup.env && setup.env['TERRALOG_SNAPSHOT']) own[setup.env['TERRALOG_SNAPSHOT']] = true;
    var files = setup.files || [];
    FS.chdir('/home/web_user');  // a working directory with a parent, as natively
    FS.mkdir(kMaps);
    FS.mount(WORKERFS, {blobs: files.map(function (f) { return {name: f.name, data: f.data}; })}, kMaps);
    files.forEach(function (f) { FS.symlink(kMaps + '/' + f.name, FS.cwd() + '/' + f.name); });
    // A map mapped into memory (the live view reads its map once so) is
    // read into the memory given it: the browser's files have no pages to
    // share.
    WORKERFS.stream_ops.mmap = function (stream, address, length, position) {
      if (address !== 0) throw new FS.ErrnoError(28);  // EINVAL
      var ptr = mmapAlloc(length);
      if (!ptr) throw new FS.ErrnoError(48);  // ENOMEM
      var blob = stream.node.contents;
      var end = Math.min(blob.size, position + length);
      if (end > position) HEAPU8.set(new Uint8Array(WORKERFS.reader.readAsArrayBuffer(blob.slice(position, end))), ptr);
      return {ptr: ptr, allocated: true};
    };
    WORKERFS.stream_ops.msync = function () { return 0; };
    walk('/', function (path) { atStart[path] = true; });
  });
  Module['onExit'] = function (status) {
    postMessage({type: 'exit', status: status, files: writtenFiles()});
  };
  Module['onAbort'] = function (what) {
    postMessage({type: 'exit', status: -1, reason: String(what), files: []});
  };

  return {
    idle: idle,
    graphics: function (on, monitor) {
      inGraphics = on;
      // A wish for the picture that came too late is answered by the snapshot.
      if (!on) Atomics.and(words, 2, ~kPictureWanted);
      if (!on && setup.env && setup.env['TERRALOG_SNAPSHOT']) postFile('snapshot', setup.env['TERRALOG_SNAPSHOT']);
      postMessage({type: 'graphics', on: on, monitor: monitor});
    },
    frame: function (ptr, width, height) {
      var rgb = HEAPU8.slice(ptr, ptr + width * height * 3);
      postMessage({type: 'frame', width: width, height: height, rgb: rgb, inputAt: inputAt, sentAt: now()},
                  [rgb.buffer]);
    },
    pictureWanted: function () {
      var was = Atomics.and(words, 2, ~kPictureWanted);
      return (was & kPictureWanted) !== 0;
    },
    picture: function (path) { postFile('picture', path); },
    readout: function (text, answers) { postMessage({type: 'readout', text: text, answers: answers}); },
    // Copies a waiting drag (x0, y0, x1, y1) or wheel (x, y, steps) to
    // HEAP32 from `at`.
    takeDrag: function (at) { return take(4, 4, at); },
    takeWheel: function (at) { return take(9, 3, at); },
  };
})();
