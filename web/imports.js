// What the module's C side (binding.cpp) calls: each job's source, output,
// frames and changes, which pixlore.mjs keeps in Module.pixloreJobs. A read whose
// bytes are not at hand suspends the check (Asyncify) until they come.
mergeInto(LibraryManager.library, {
  pixlore_web_read__deps: ['$Asyncify'],
  pixlore_web_read: function (job, buffer, capacity) {
    // Coming back from a suspended read: the bytes are in place.
    if (Asyncify.state === Asyncify.State.Rewinding) return Asyncify.handleSleep(() => {});
    const got = Module['pixloreJobs'].get(job).read(HEAPU8, buffer, capacity);
    if (typeof got === 'number') return got;
    return Asyncify.handleAsync(() => got.then((bytes) => {
      HEAPU8.set(bytes, buffer);
      return bytes.length;
    }, () => -1));
  },
  pixlore_web_write: function (job, data, size) {
    return Module['pixloreJobs'].get(job).write(HEAPU8.slice(data, data + size));
  },
  pixlore_web_frame: function (job, rgba, damage, width, height, number, offset, left, top,
                               imageWidth, imageHeight, pixelsShown, delay, disposal,
                               transparent) {
    const size = 4 * width * height;
    const pixels = (at) => at === 0 ? null : new Uint8ClampedArray(HEAPU8.slice(at, at + size).buffer);
    return Module['pixloreJobs'].get(job).frame({
      number, offset, width, height, rgba: pixels(rgba), damage: pixels(damage), left, top,
      image_width: imageWidth, image_height: imageHeight, pixels_shown: pixelsShown,
      delay_cs: delay, disposal, transparent_index: transparent,
    });
  },
  pixlore_web_frames_end: function (job, width, height, refused, frames, damaged, stopped) {
    Module['pixloreJobs'].get(job).framesEnd({
      width, height, refused: refused !== 0, frames, damaged, stopped: UTF8ToString(stopped),
    });
  },
  pixlore_web_change: function (job, offset, fixed, what, id) {
    Module['pixloreJobs'].get(job).change({
      offset, fixed: fixed !== 0, what: UTF8ToString(what), id: UTF8ToString(id),
    });
  },
  pixlore_web_summary: function (job, status, verdict, bytes, version, width, height, images,
                                 playedMs, errors, warnings) {
    Module['pixloreJobs'].get(job).summary({
      status, verdict: UTF8ToString(verdict), bytes, version: UTF8ToString(version), width,
      height, images, played_ms: playedMs, errors, warnings,
    });
  },
});
