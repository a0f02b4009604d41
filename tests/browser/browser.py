"""Headless Chromium as a test oracle: how a browser shows a GIF.

One Browser starts one Chromium session (through selenium and Debian's
chromedriver, with a fresh profile and no network) and serves one local
directory to it on 127.0.0.1. For each GIF it tells whether <img> refuses
it, how many frames WebCodecs' ImageDecoder yields, and for each frame
whether it decoded completely and its RGBA pixels as composed by the
browser (the frame drawn on a canvas, read back with getImageData). It
reads a PNG's RGBA the same way, so the tests need no imaging library.
Chromium and chromedriver are found on PATH, or named by the environment
variables CHROMIUM and CHROMEDRIVER.
"""

import base64
import functools
import http.server
import importlib.util
import os
import shutil
import sys
import tempfile
import threading
import unittest
from dataclasses import dataclass

CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync"]


# ctest's SKIP_RETURN_CODE for the browser tests.
SKIPPED = 77


class Unavailable(Exception):
    """Chromium, chromedriver or selenium is missing."""


def find_program(variable, names):
    """The program named by the environment variable, else the first of
    `names` on PATH (or in /usr/lib/chromium, where Debian keeps them)."""
    if os.environ.get(variable):
        names = [os.environ[variable]]
    for name in names:
        found = shutil.which(name) or shutil.which(name, path="/usr/lib/chromium")
        if found:
            return found
    raise Unavailable(f"none of {', '.join(names)} found (or set {variable})")


def programs():
    """Chromium and its driver; the driver is named, so that selenium never
    looks for one online."""
    if importlib.util.find_spec("selenium") is None:
        raise Unavailable("selenium is not installed (Debian: python3-selenium)")
    return (find_program("CHROMIUM", ["chromium", "chromium-browser"]),
            find_program("CHROMEDRIVER", ["chromedriver"]))


@dataclass
class DecodedFrame:
    complete: bool  # ImageDecoder decoded the whole frame
    width: int
    height: int
    rgba: bytes  # the composed frame, row by row, 4 bytes a pixel


@dataclass
class GifView:
    refused: bool  # <img> does not decode the file
    # What <img> shows before it plays (complete None: it does not tell),
    # also where ImageDecoder fails on the first frame; None when refused.
    picture: DecodedFrame
    decoder_error: str  # ImageDecoder's error before any frame, else ""
    frame_count: int  # the frames ImageDecoder says the file has
    frames: list  # DecodedFrame for each frame decoded, up to the first that fails
    frame_error: str  # the error of the frame that failed, else ""


# In the page: an image's pixels as a canvas holds them, in base64.
_RGBA_FUNCTION = """
function rgba(image, width, height) {
  const context = new OffscreenCanvas(width, height).getContext('2d');
  context.drawImage(image, 0, 0);
  const data = context.getImageData(0, 0, width, height).data;
  let text = '';
  for (let at = 0; at < data.length; at += 0x8000)
    text += String.fromCharCode.apply(null, data.subarray(at, at + 0x8000));
  return btoa(text);
}
"""

# Runs in the page: decodes every file named in arguments[0] and hands back
# one result per file. A frame that fails to decode ends its file's list.
_DECODE_SCRIPT = _RGBA_FUNCTION + """
const [names, done] = arguments;
async function shown(url) {
  const img = new Image();
  img.src = url;
  try {
    await img.decode();
  } catch (error) {
    return null;
  }
  const width = img.naturalWidth, height = img.naturalHeight;
  return {complete: null, width, height, rgba: rgba(img, width, height)};
}
async function decoded(url) {
  const picture = await shown(url);
  const result = {refused: picture === null, picture, decoder_error: '', frame_count: 0,
                  frames: [], frame_error: ''};
  const bytes = await (await fetch(url)).arrayBuffer();
  let decoder;
  try {
    decoder = new ImageDecoder({data: bytes, type: 'image/gif',
                                colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    await decoder.tracks.ready;
    await decoder.completed;
  } catch (error) {
    result.decoder_error = String(error);
    return result;
  }
  result.frame_count = decoder.tracks.selectedTrack.frameCount;
  for (let index = 0; index < result.frame_count; ++index) {
    let frame;
    try {
      frame = await decoder.decode({frameIndex: index, completeFramesOnly: false});
    } catch (error) {
      result.frame_error = String(error);
      break;
    }
    const image = frame.image;
    const width = image.displayWidth, height = image.displayHeight;
    result.frames.push({complete: frame.complete, width, height,
                        rgba: rgba(image, width, height)});
    image.close();
  }
  decoder.close();
  return result;
}
(async () => {
  const results = [];
  for (const name of names) results.push(await decoded(name));
  done(results);
})().catch(error => done(String(error)));
"""

# Reads one PNG as a browser draws it: [width, height, base64 RGBA].
_PNG_SCRIPT = _RGBA_FUNCTION + """
const [name, done] = arguments;
(async () => {
  const blob = await (await fetch(name)).blob();
  const bitmap = await createImageBitmap(blob, {colorSpaceConversion: 'none',
                                                premultiplyAlpha: 'none'});
  done([bitmap.width, bitmap.height, rgba(bitmap, bitmap.width, bitmap.height)]);
})().catch(error => done(String(error)));
"""

# Once the page has loaded: for each <img>, its source and whether it
# decodes (lazy images are made to load first).
_IMAGES_SCRIPT = """
const done = arguments[0];
Promise.all(Array.from(document.images, image => {
  image.loading = 'eager';
  return image.decode().then(() => [image.getAttribute('src'), true],
                             () => [image.getAttribute('src'), false]);
})).then(done);
"""


def frame_of(result):
    return DecodedFrame(result["complete"], result["width"], result["height"],
                        base64.b64decode(result["rgba"]))


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Browser:
    """One Chromium session and a server of `root` on 127.0.0.1."""

    def __init__(self, root):
        chromium, driver = programs()
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        self.root = root
        self.profile = tempfile.mkdtemp(prefix="chromium-profile-")
        handler = functools.partial(_QuietHandler, directory=root)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in CHROMIUM_FLAGS + [f"--user-data-dir={self.profile}"]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            # Chromium's sandbox will not start as root.
            options.add_argument("--no-sandbox")
        try:
            self.driver = webdriver.Chrome(service=Service(executable_path=driver),
                                           options=options)
        except Exception:
            self._stop_server()
            raise
        self.driver.set_script_timeout(60)
        # An http:// page of the server's own origin: ImageDecoder wants a
        # secure context, and fetch and getImageData want one origin.
        self.driver.get(self.url(""))

    def url(self, name):
        return f"http://127.0.0.1:{self.server.server_address[1]}/{name}"

    def _stop_server(self):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def close(self):
        self.driver.quit()
        self._stop_server()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def run(self, script, *arguments):
        """Runs the asynchronous `script` in the page; its result."""
        result = self.driver.execute_async_script(script, *arguments)
        if isinstance(result, str):
            raise RuntimeError(f"the page's script failed: {result}")
        return result

    def gifs(self, names):
        """A GifView for each file name (relative to `root`)."""
        views = []
        for result in self.run(_DECODE_SCRIPT, list(names)):
            picture = result["picture"] and frame_of(result["picture"])
            frames = [frame_of(frame) for frame in result["frames"]]
            views.append(GifView(result["refused"], picture, result["decoder_error"],
                                 result["frame_count"], frames, result["frame_error"]))
        return views

    def png(self, name):
        """(width, height, RGBA bytes) of a PNG file under `root`."""
        width, height, rgba = self.run(_PNG_SCRIPT, name)
        return width, height, base64.b64decode(rgba)

    def page_images(self, path):
        """Opens the page `path` from disk (file://): [source, shown] for
        each of its <img> elements once the page has loaded."""
        self.driver.get("file://" + os.path.abspath(path))
        images = self.driver.execute_async_script(_IMAGES_SCRIPT)
        self.driver.get(self.url(""))
        return images


def main(case_class, not_ready=lambda pixlor: ""):
    """Runs the tests of case_class against the program named by the only
    argument (case_class.pixlor). Without Chromium they are skipped, unless
    under CI (CI=true), where they must run; not_ready(pixlor) names
    another reason to skip them, or is empty."""
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} PIXLOR")
    case_class.pixlor = os.path.abspath(sys.argv[1])
    try:
        programs()
    except Unavailable as missing:
        if os.environ.get("CI") == "true":
            sys.exit(f"{missing}: CI must run the browser tests")
        print(f"skipped: {missing}")
        sys.exit(SKIPPED)
    reason = not_ready(case_class.pixlor)
    if reason:
        print(f"skipped: {reason}")
        sys.exit(SKIPPED)
    tests = unittest.defaultTestLoader.loadTestsFromTestCase(case_class)
    result = unittest.TextTestRunner(verbosity=2).run(tests)
    sys.exit(0 if result.wasSuccessful() else 1)
