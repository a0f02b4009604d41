"""pixlor against headless Chromium over a folder of real GIFs.

For every file of the corpus (PIXLORE_CORPUS, else ../shared/corpus beside
the checkout), pixlor --frames writes its frames and pixlor -j judges it;
Chromium decodes it. Every frame that both draw must be pixel-equal (RGBA
read back without colour management, pixels of alpha 0 alike), the first
frame equal to what <img> shows, the frame counts equal, a file without
errors one that Chromium shows whole, and a file with errors one that it
shows wrong, but where the rules below differ from it on purpose. The
pictures are compared in the page, so that only differences come back.

Usage: corpus_test.py PIXLOR
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

import browser

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.environ.get("PIXLORE_CORPUS",
                        os.path.join(HERE, "..", "..", "..", "shared", "corpus"))
FRAME_NAME = re.compile(r".*-(\d{4,})\.png$")
# Files handed to the page at once.
BATCH = 20

# Errors that Chromium shows whole on purpose, by the rule that makes them
# errors.
BY_RULE = {
    # Desktop decoders refuse a file with no image; browsers show an empty
    # canvas.
    "no-image",
    # Browsers draw an image without a colour table black, whole.
    "no-color-table",
    # Browsers read code sizes 0 and 1 their own way; giflib otherwise.
    "code-size",
    # A file cut after its last image: browsers show what came before.
    "truncated",
}

_COMPARE_SCRIPT = """
const [jobs, done] = arguments;
function pixels(image, width, height) {
  const context = new OffscreenCanvas(width, height).getContext('2d');
  context.drawImage(image, 0, 0);
  return context.getImageData(0, 0, width, height).data;
}
// The first pixel that differs, [index, ours, theirs], or null; pixels of
// alpha 0 are alike whatever their colour.
function difference(ours, theirs) {
  for (let at = 0; at < ours.length; at += 4) {
    const same = ours[at] == theirs[at] && ours[at + 1] == theirs[at + 1] &&
                 ours[at + 2] == theirs[at + 2] && ours[at + 3] == theirs[at + 3];
    if (!same && (ours[at + 3] || theirs[at + 3]))
      return [at / 4, Array.from(ours.subarray(at, at + 4)),
              Array.from(theirs.subarray(at, at + 4))];
  }
  return null;
}
async function picture(url) {
  const blob = await (await fetch(url)).blob();
  return createImageBitmap(blob, {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
}
async function against(job) {
  const result = {refused: false, decoder_error: '', frame_count: 0, frames: [],
                  frame_error: '', first: null};
  const img = new Image();
  img.src = job.gif;
  try {
    await img.decode();
    if (job.pngs.length) {
      const ours = await picture(job.pngs[0]);
      const width = img.naturalWidth, height = img.naturalHeight;
      result.first = ours.width != width || ours.height != height ? 'size' :
          difference(pixels(ours, width, height), pixels(img, width, height));
    }
  } catch (error) {
    result.refused = true;
  }
  let decoder;
  try {
    decoder = new ImageDecoder({data: await (await fetch(job.gif)).arrayBuffer(),
                                type: 'image/gif', colorSpaceConversion: 'none',
                                premultiplyAlpha: 'none'});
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
    const image = frame.image, width = image.displayWidth, height = image.displayHeight;
    const entry = {complete: frame.complete, difference: null};
    if (index < job.pngs.length) {
      const ours = await picture(job.pngs[index]);
      entry.difference = ours.width != width || ours.height != height ? 'size' :
          difference(pixels(ours, width, height), pixels(image, width, height));
    }
    result.frames.push(entry);
    image.close();
  }
  decoder.close();
  return result;
}
(async () => {
  const results = [];
  for (const job of jobs) results.push(await against(job));
  done(results);
})().catch(error => done(String(error)));
"""


def corpus_files():
    return sorted(os.path.relpath(os.path.join(folder, name), CORPUS)
                  for folder, _, names in os.walk(CORPUS) for name in names
                  if not name.endswith(".md"))


def frames_written(folder):
    names = [name for name in os.listdir(folder) if FRAME_NAME.match(name)]
    return sorted(names, key=lambda name: int(FRAME_NAME.match(name)[1]))


def shown_whole(view, images):
    """Whether Chromium shows every one of `images` frames whole."""
    return (not view["refused"] and not view["decoder_error"] and not view["frame_error"]
            and view["frame_count"] == images
            and all(frame["complete"] for frame in view["frames"]))


class Corpus(unittest.TestCase):
    pixlor = None  # set by browser.main

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="pixlor-corpus-")
        root = cls.scratch.name
        os.symlink(os.path.abspath(CORPUS), os.path.join(root, "corpus"))
        cls.files = corpus_files()
        cls.judged, cls.written, jobs = {}, {}, []
        for number, name in enumerate(cls.files):
            path = os.path.join(CORPUS, name)
            folder = os.path.join(root, "frames", str(number))
            run = subprocess.run([cls.pixlor, f"--frames={folder}", path], capture_output=True,
                                 check=False)
            cls.written[name] = (frames_written(folder), run.stdout.decode("utf-8", "replace"))
            judged = subprocess.run([cls.pixlor, "-j", path], capture_output=True, check=False)
            # One line: a comment's bytes may hold what str.splitlines splits at.
            cls.judged[name] = json.loads(judged.stdout.split(b"\n")[0])
            jobs.append({"gif": f"corpus/{name}",
                         "pngs": [f"frames/{number}/{png}" for png in cls.written[name][0]]})
        cls.views = {}
        with browser.Browser(root) as chromium:
            chromium.driver.set_script_timeout(600)
            for at in range(0, len(jobs), BATCH):
                views = chromium.run(_COMPARE_SCRIPT, jobs[at:at + BATCH])
                cls.views.update(zip(cls.files[at:at + BATCH], views))

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_the_corpus_is_there(self):
        self.assertGreater(len(self.files), 100)

    def test_every_frame_both_draw_is_the_same(self):
        compared = 0
        for name in self.files:
            for number, frame in enumerate(self.views[name]["frames"], 1):
                if number > len(self.written[name][0]):
                    continue
                compared += 1
                self.assertIsNone(frame["difference"],
                                  f"{name}: frame {number} (pixel, pixlor's, Chromium's)")
        self.assertGreater(compared, 1000)

    def test_the_first_frame_is_what_img_shows(self):
        for name in self.files:
            self.assertIsNone(self.views[name]["first"],
                              f"{name}: (pixel, pixlor's, Chromium's)")

    def test_as_many_frames(self):
        for name in self.files:
            view, (pngs, line) = self.views[name], self.written[name]
            counted = 0 if view["decoder_error"] else view["frame_count"]
            if "over the limit of --max-pixels" in line:
                self.assertEqual(pngs, [], name)
            elif not (view["refused"] and counted == 0):
                self.assertEqual(len(pngs), counted, f"{name}: {line}")

    def test_verdicts_are_what_chromium_shows(self):
        for name in self.files:
            judged, view = self.judged[name], self.views[name]
            errors = {finding["id"] for finding in judged["findings"]
                      if finding["severity"] == "error"}
            images = judged["summary"]["images"]
            if not errors:
                # ImageDecoder gives up on frames of 65,535 rows that <img>
                # shows: the page's picture is the browser's word then.
                whole = shown_whole(view, images) or (
                    not view["refused"] and view["frame_count"] == images)
                self.assertTrue(whole, f"{name}: no error, but Chromium: {view}")
            elif images > 0 and shown_whole(view, images):
                # (Of a file of no image, nothing shows either way.)
                self.assertTrue(errors <= BY_RULE,
                                f"{name}: {sorted(errors)}, but Chromium shows it whole")


def corpus_missing(pixlor):
    if os.path.isdir(CORPUS):
        return ""
    if os.environ.get("CI") == "true":
        sys.exit(f"no corpus at {CORPUS}: CI must compare it")
    return f"no corpus at {CORPUS} (set PIXLORE_CORPUS)"


if __name__ == "__main__":
    browser.main(Corpus, corpus_missing)
