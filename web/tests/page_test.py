"""The page in headless Chromium, opened from disk (file://).

Files set on its input are checked in the page; the table and a file's
findings read back must say what pixlor -j says of the same files, the
canvas must hold each frame's pixels as the file draws them, stepped by
the keyboard, the download must be pixlor -j's lines, and a cut file's
mended copy, downloaded, pixlor --fix's copy with its changes. Nothing may be
logged to the console. Screenshots at 400 px wide and on a large screen
go to PIXLORE_SCREENSHOT_DIR (default: the system's temporary folder).

Usage: page_test.py INDEX_HTML PIXLOR
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import browser
from gif_writer import Animation, Frame

COLORS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]

# Two frames that cover the canvas, so that each frame shows its own pixels.
TWO_FRAMES = Animation(3, 2, COLORS, [
    Frame(3, 2, [0, 1, 2, 3, 0, 1], delay_cs=20),
    Frame(3, 2, [3, 3, 2, 2, 1, 0], delay_cs=30),
])
FIXTURES = {
    "two.gif": TWO_FRAMES.bytes(),
    # Its data and the file end inside the first image: errors, and damage.
    "cut.gif": Animation(4, 4, COLORS, [Frame(4, 4, [n % 4 for n in range(16)])]).cut(-8).bytes(),
    "text.gif": b"not a GIF at all\n",
}


def wait_for(condition, what, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class PageTest(unittest.TestCase):
    page = None
    pixlor = None

    @classmethod
    def setUpClass(cls):
        chromium, driver = browser.programs()
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        cls.scratch = tempfile.mkdtemp(prefix="pixlore-page-")
        cls.downloads = os.path.join(cls.scratch, "downloads")
        os.mkdir(cls.downloads)
        for name, data in FIXTURES.items():
            with open(os.path.join(cls.scratch, name), "wb") as out:
                out.write(data)
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in browser.CHROMIUM_FLAGS + [f"--user-data-dir={cls.scratch}/profile"]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        options.add_experimental_option("prefs", {"download.default_directory": cls.downloads})
        cls.driver = webdriver.Chrome(service=Service(executable_path=driver), options=options)
        cls.driver.execute_cdp_cmd("Page.setDownloadBehavior",
                                   {"behavior": "allow", "downloadPath": cls.downloads})
        cls.driver.set_window_size(1400, 1000)
        cls.driver.get("file://" + os.path.abspath(cls.page))
        run = subprocess.run([cls.pixlor, "-j", *FIXTURES], cwd=cls.scratch,
                             capture_output=True, text=True)
        cls.lines = {json.loads(line)["file"]: line for line in run.stdout.splitlines(True)}
        files = cls.driver.find_element("id", "files")
        files.send_keys("\n".join(os.path.join(cls.scratch, name) for name in FIXTURES))
        wait_for(lambda: cls.text("status") == "3 files checked.", "the files to be checked")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def text(cls, element_id):
        return cls.driver.find_element("id", element_id).text

    def rows(self):
        return [[cell.text for cell in row.find_elements("tag name", "td")]
                for row in self.driver.find_elements("css selector", "#table tbody tr")]

    def click_file(self, name):
        for button in self.driver.find_elements("css selector", "#table tbody td.file button"):
            if button.text == name:
                button.click()
                return
        self.fail(f"no row for {name}")

    def canvas_rgba(self):
        return bytes(self.driver.execute_script("""
            // Read through a canvas of its own each time: reading the page's
            // again and again has Chromium log a hint.
            const canvas = document.getElementById('frame');
            const copy = new OffscreenCanvas(canvas.width, canvas.height).getContext('2d');
            copy.drawImage(canvas, 0, 0);
            return Array.from(copy.getImageData(0, 0, canvas.width, canvas.height).data);"""))

    def test_1_table_says_what_pixlor_says(self):
        expected = []
        for name in FIXTURES:
            r = json.loads(self.lines[name])
            s = r["summary"]
            expected.append([name, r["verdict"], str(s["errors"]), str(s["warnings"]),
                             str(s["images"]), f"{s['played_ms'] / 1000:.2f} s"])
        self.assertEqual(self.rows(), expected)
        # Sorted by errors, most first on the second choice.
        header = self.driver.find_element("css selector", "th[data-key=errors] button")
        header.click()
        header.click()
        errors = [int(row[2]) for row in self.rows()]
        self.assertEqual(errors, sorted(errors, reverse=True))

    def test_2_findings_with_offsets(self):
        self.click_file("cut.gif")
        findings = json.loads(self.lines["cut.gif"])["findings"]
        self.assertTrue(findings)
        wanted = [f"offset {f['offset']}: {f['severity']}: {f['message']} [{f['id']}]"
                  for f in findings]
        items = wait_for(lambda: [li.text for li in
                                  self.driver.find_elements("css selector", "#findings li")],
                         "the findings")
        self.assertEqual(items, wanted)
        # Its one frame, cut short, has a damage map.
        status = wait_for(lambda: self.text("frames-status"), "the frames")
        self.assertIn("1 with damage", status)

    def test_2b_mended_copy_is_pixlor_fix(self):
        copy = os.path.join(self.scratch, "cut-by-pixlor.gif")
        run = subprocess.run([self.pixlor, f"--fix={copy}", "cut.gif"], cwd=self.scratch,
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.click_file("cut.gif")
        link = wait_for(lambda: (lambda e: e.is_displayed() and e)(
            self.driver.find_element("id", "fix-download")), "the mended copy")
        # The changes as pixlor --fix prints them, the file's name left out.
        wanted = ["offset " + line.removeprefix("cut.gif:")
                  for line in run.stdout.splitlines() if line.startswith("cut.gif:")]
        self.assertTrue(wanted)
        items = [li.text for li in self.driver.find_elements("css selector", "#changes li")]
        self.assertEqual(items, wanted)
        self.assertTrue(self.text("fix-status").startswith("The copy: ok, 1 image, 0 errors"))
        link.click()
        path = os.path.join(self.downloads, "cut-fixed.gif")
        wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the copy's download")
        with open(path, "rb") as got, open(copy, "rb") as mended:
            self.assertEqual(got.read(), mended.read())
        # A file with no error is offered no copy.
        self.click_file("two.gif")
        wait_for(lambda: not self.driver.find_element("id", "mending").is_displayed(),
                 "no copy for a sound file")

    def test_3_frames_on_the_canvas_stepped_by_keyboard(self):
        self.click_file("two.gif")
        wait_for(lambda: self.driver.find_element("id", "player").is_displayed(), "the player")
        frame_rgba = [frame.rgba(COLORS) for frame in TWO_FRAMES.frames]
        self.assertEqual(self.canvas_rgba(), frame_rgba[0])
        canvas = self.driver.find_element("id", "frame")
        canvas.send_keys("\ue014")  # the right arrow
        self.assertEqual(self.canvas_rgba(), frame_rgba[1])
        self.assertIn("Frame 2 of 2", self.text("frame-info"))
        self.assertIn("delay 30 cs", self.text("frame-info"))
        canvas.send_keys("\ue012")  # the left arrow
        self.assertEqual(self.canvas_rgba(), frame_rgba[0])

    def test_4_download_is_pixlor_lines(self):
        self.driver.find_element("id", "download").click()
        path = os.path.join(self.downloads, "pixlor.jsonl")
        wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the download")
        with open(path, encoding="utf-8") as got:
            self.assertEqual(sorted(got.read().splitlines(True)), sorted(self.lines.values()))

    def test_5_screens_and_console(self):
        for width in (400, 1400):
            self.driver.set_window_size(width, 1000)
            overflow = self.driver.execute_script(
                "return document.documentElement.scrollWidth - window.innerWidth;")
            self.assertLessEqual(overflow, 0, f"{width} px wide")
            self.driver.save_screenshot(os.path.join(
                os.environ.get("PIXLORE_SCREENSHOT_DIR", tempfile.gettempdir()),
                f"page-{width}.png"))
        # Every control is reached by the keyboard: none is taken out of the order.
        untabbable = self.driver.execute_script("""
            return Array.from(document.querySelectorAll('button, input, canvas'))
                .filter((e) => e.tabIndex < 0).map((e) => e.id || e.textContent);""")
        self.assertEqual(untabbable, [])
        self.assertEqual([entry for entry in self.driver.get_log("browser")], [])


def main():
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} INDEX_HTML PIXLOR")
    PageTest.page, PageTest.pixlor = sys.argv[1], os.path.abspath(sys.argv[2])
    try:
        browser.programs()
    except browser.Unavailable as missing:
        if os.environ.get("CI") == "true":
            sys.exit(f"{missing}: CI must run the page's test")
        print(f"skipped: {missing}")
        sys.exit(browser.SKIPPED)
    tests = unittest.defaultTestLoader.loadTestsFromTestCase(PageTest)
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(tests).wasSuccessful() else 1)


if __name__ == "__main__":
    main()
