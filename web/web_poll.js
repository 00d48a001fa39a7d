// poll() for the web edition: as the library's own, and when nothing is
// ready and a timeout is given, it waits for the page's input that long
// instead of returning at once, so a program waiting for a key does not
// spin (see web_stdio.js).
mergeInto(LibraryManager.library, {
  __syscall_poll__deps: ['$FS', '$SYSCALLS'],
  __syscall_poll: function (fds, nfds, timeout) {
    function ready() {
      var nonzero = 0;
      for (var i = 0; i < nfds; i++) {
        var pollfd = fds + {{{ C_STRUCTS.pollfd.__size__ }}} * i;
        var fd = {{{ makeGetValue('pollfd', C_STRUCTS.pollfd.fd, 'i32') }}};
        var events = {{{ makeGetValue('pollfd', C_STRUCTS.pollfd.events, 'i16') }}};
        var mask = {{{ cDefine('POLLNVAL') }}};
        var stream = FS.getStream(fd);
        if (stream) {
          mask = SYSCALLS.DEFAULT_POLLMASK;
          if (stream.stream_ops.poll) mask = stream.stream_ops.poll(stream);
        }
        mask &= events | {{{ cDefine('POLLERR') }}} | {{{ cDefine('POLLHUP') }}};
        if (mask) nonzero++;
        {{{ makeSetValue('pollfd', C_STRUCTS.pollfd.revents, 'mask', 'i16') }}};
      }
      return nonzero;
    }
    var n = ready();
    if (n === 0 && timeout !== 0) {
      terralogWeb.idle(timeout);
      n = ready();
    }
    return n;
  },
});
