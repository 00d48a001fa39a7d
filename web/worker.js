// Runs one program of the web edition in this worker: the page sends
// {program, input, env, files} (see web/web_stdio.js) and the program's
// JavaScript starts it at once.
self.onmessage = function (e) {
  const m = e.data;
  self.Module = {
    thisProgram: m.program,
    arguments: m.args || [],
    // The drawing programs are their -softfp builds, served under the plain name.
    locateFile: (path) => (path.endsWith('.wasm') ? m.program + '.wasm' : path),
    terralog: {input: m.input, env: m.env, files: m.files, timeOrigin: m.timeOrigin},
  };
  importScripts(m.program + '.js');
};
