"""The web build in a real browser: Debian's chromium through chromedriver (python3-selenium).

Loads the page from a local server, both cross-origin isolated (the engine on workers) and not
(one thread), types the replies as key presses, and compares the canvas and the downloaded PNG
with what the native program draws and saves.

    /usr/bin/python3 tests/web/page_test.py BUILD_WEB_DIR NATIVE_PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image
from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WEB_DIR = NATIVE = None

PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]


def native_files(replies, folder, *options):
    """What the native program writes for the replies with the options: {option: bytes}."""
    paths = {option: os.path.join(folder, "native" + option.replace("-", "_")) for option in ("--save", "--record")}
    arguments = [NATIVE, "--headless", "--save", paths["--save"], "--record", paths["--record"], *options]
    subprocess.run(arguments, input=replies.encode("latin-1"), stdout=subprocess.DEVNULL, check=True, timeout=120)
    files = {}
    for option, path in paths.items():
        with open(path, "rb") as file:
            files[option] = file.read()
    return files


def native_png(replies, folder):
    """The native program's saved picture for the replies, as bytes."""
    path = os.path.join(folder, "native.png")
    subprocess.run([NATIVE, "--headless", "--save", path], input=replies.encode("latin-1"),
                   stdout=subprocess.DEVNULL, check=True, timeout=120)
    with open(path, "rb") as file:
        return file.read()


def colour_numbers(png_bytes, folder):
    """The 640 x 350 colour numbers of an indexed PNG."""
    path = os.path.join(folder, "decode.png")
    with open(path, "wb") as file:
        file.write(png_bytes)
    image = Image.open(path)
    assert image.mode == "P" and image.size == (640, 350), (image.mode, image.size)
    return list(image.getdata())


class Server:
    def __init__(self, isolated):
        arguments = [sys.executable, os.path.join(ROOT, "web", "serve.py"), WEB_DIR, "0"]
        if not isolated:
            arguments.append("--not-isolated")
        self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        self.address = line.split(" at ")[1].strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def start_browser(downloads):
    options = webdriver.ChromeOptions()
    for flag in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1000,800"]:
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium refuses to start as root otherwise
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="fractal-tree-chromium-"))
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    service = Service(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(options=options, service=service)


class page(unittest.TestCase):
    isolated = True

    @classmethod
    def setUpClass(cls):
        cls.server = Server(cls.isolated)
        cls.folder = tempfile.mkdtemp(prefix="fractal-tree-web-")
        try:
            cls.browser = start_browser(cls.folder)
        except Exception:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def open_page(self, query=""):
        self.browser.get(self.server.address + query)
        self.wait_for(lambda: self.stage() == "reply", 30)
        self.assertEqual(self.browser.execute_script("return self.crossOriginIsolated === true"), self.isolated)

    def stage(self):
        return self.browser.execute_script("return document.body.dataset.stage || ''")

    def wait_for(self, condition, seconds):
        end = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > end:
                self.fail("timed out; the page is at stage '%s'" % self.stage())
            time.sleep(0.05)

    def type(self, *keys):
        canvas = self.browser.find_element(By.ID, "screen")
        ActionChains(self.browser).send_keys_to_element(canvas, *keys).perform()

    def canvas_numbers(self):
        """The canvas as colour numbers (every pixel must be one of the 16 colours)."""
        rgba = self.browser.execute_script(
            "const c = document.getElementById('screen');"
            "return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);")
        self.assertEqual(len(rgba), 640 * 350 * 4)
        index = {colour: n for n, colour in enumerate(PALETTE)}
        return [index[tuple(rgba[n:n + 3])] for n in range(0, len(rgba), 4)]

    def draw(self, colour_keys, count_keys, seconds=60):
        self.open_page()
        self.type(colour_keys, Keys.ENTER)
        self.wait_for(lambda: self.browser.execute_script("return document.body.dataset.stage") == "reply", 10)
        self.type(count_keys, Keys.ENTER)
        self.wait_for(lambda: self.stage() == "key", seconds)

    def test_the_tree_is_the_native_picture_and_the_save_button_downloads_its_png(self):
        self.draw("14", "32767")
        expected = native_png("14\n32767\n", self.folder)
        self.assertEqual(self.canvas_numbers(), colour_numbers(expected, self.folder))
        self.type("q")
        self.wait_for(lambda: self.stage() == "ended", 10)
        for name in os.listdir(self.folder):
            if name.startswith("fractal-tree"):
                os.remove(os.path.join(self.folder, name))
        self.browser.find_element(By.ID, "save").click()
        download = os.path.join(self.folder, "fractal-tree-001.png")
        self.wait_for(lambda: os.path.exists(download) and os.path.getsize(download) > 0, 10)
        with open(download, "rb") as file:
            saved = file.read()
        self.assertEqual(colour_numbers(saved, self.folder), colour_numbers(expected, self.folder))
        self.assertEqual(saved, expected)  # the same PNG, byte for byte (palette, pHYs)

    def test_the_longest_count_keeps_the_page_live_and_finishes_exact(self):
        started = time.monotonic()
        self.open_page()
        self.type("9", Keys.ENTER, "-1", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "drawing", 10)
        # While it draws, the page paints: animation frames keep coming, and the progress shows.
        self.browser.set_script_timeout(30)
        frames, progress = self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1]; let frames = 0; const seen = new Set();"
            "function frame() { frames++; seen.add(document.getElementById('status').textContent);"
            "  requestAnimationFrame(frame); }"
            "requestAnimationFrame(frame);"
            "setTimeout(() => done([frames, Array.from(seen)]), 2000);")
        self.assertGreaterEqual(frames, 20, "fewer than 10 frames a second while drawing")
        self.assertTrue(any(text.startswith("drawing ") for text in progress), progress)
        self.wait_for(lambda: self.stage() == "key", 600)
        print("\n%s: the longest count took %.1f s" % ("isolated" if self.isolated else "one thread",
                                                      time.monotonic() - started), file=sys.stderr)
        self.assertEqual(self.canvas_numbers(), colour_numbers(native_png("9\n-1\n", self.folder), self.folder))

    def test_replies_follow_the_native_rules(self):
        cases = [
            # typed colour, typed count, the replies the native program is given
            ("12" + Keys.BACKSPACE + "3", "2000", "13\n2000\n"),     # Backspace takes back a character
            ("123" + Keys.ESCAPE + "6", "2000", "6\n2000\n"),       # Esc takes back the whole reply
            ("abc", "500", "abc\n500\n"),                            # not a number: colour 15
            ("5", "-99999999999999", "5\n-99999999999999\n"),        # beyond the range: the nearer end
            ("7", "0" * 126 + "799", "7\n" + "0" * 126 + "7\n"),     # a reply holds 127 characters
        ]
        for colour, count, replies in cases:
            with self.subTest(replies=replies[:20]):
                self.draw(colour, count, seconds=600)
                self.assertEqual(self.canvas_numbers(), colour_numbers(native_png(replies, self.folder), self.folder))

    def test_the_again_button_starts_a_new_run_and_a_key_typed_while_drawing_waits(self):
        self.open_page()
        # The second Enter is typed while the tree is drawn: it stays in the keyboard buffer and
        # is the closing key once the tree is done.
        self.type("4", Keys.ENTER, "3000000", Keys.ENTER, Keys.ENTER)
        self.wait_for(lambda: self.stage() == "ended", 60)
        self.browser.find_element(By.ID, "again").click()
        self.wait_for(lambda: self.stage() == "reply", 30)
        self.assertEqual(set(self.canvas_numbers()[640 * 14:]), {0})  # a fresh screen below the prompt


    def test_a_rate_in_the_address_paces_the_drawing_and_f12_saves_the_screen_of_that_moment(self):
        for name in os.listdir(self.folder):
            if name.startswith("fractal-tree"):
                os.remove(os.path.join(self.folder, name))
        # 10000 iterations at 5000 a second: two seconds.
        self.open_page("?rate=5000")
        self.assertEqual(self.browser.title, "fractal-tree")
        self.type("11", Keys.ENTER, "10000", Keys.ENTER)
        started = time.monotonic()
        self.wait_for(lambda: "% drawn" in self.browser.title, 10)
        self.type(Keys.F12)
        download = os.path.join(self.folder, "fractal-tree-001.png")
        self.wait_for(lambda: os.path.exists(download) and os.path.getsize(download) > 0, 10)
        self.wait_for(lambda: self.stage() == "key", 30)
        elapsed = time.monotonic() - started
        self.assertGreater(elapsed, 1.9)
        self.assertLess(elapsed, 2.4)
        self.assertEqual(self.browser.title, "fractal-tree - done: a key ends the run")
        expected = colour_numbers(native_png("11\n10000\n", self.folder), self.folder)
        self.assertEqual(self.canvas_numbers(), expected)
        # The picture of that moment: part of the tree, and nothing else.
        with open(download, "rb") as file:
            moment = colour_numbers(file.read(), self.folder)
        lit = [n for n, colour in enumerate(moment) if colour]
        self.assertGreater(len(lit), 0)
        self.assertLess(len(lit), sum(1 for colour in expected if colour))
        self.assertTrue(all(expected[n] == moment[n] for n in lit))

    def test_a_recording_and_a_save_scale_in_the_address_give_the_native_files(self):
        for name in os.listdir(self.folder):
            if name.startswith("fractal-tree"):
                os.remove(os.path.join(self.folder, name))
        self.open_page("?record&save-scale=2")
        self.type("10", Keys.ENTER, "100000", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "key", 30)
        self.type("q")
        self.wait_for(lambda: self.stage() == "ended", 10)
        expected = native_files("10\n100000\n", self.folder, "--save-scale", "2")
        for button, name, option in (("recording", "fractal-tree.gif", "--record"), ("save", "fractal-tree-001.png", "--save")):
            self.browser.find_element(By.ID, button).click()
            path = os.path.join(self.folder, name)
            self.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 10)
            time.sleep(0.2)  # the download is complete once its size stops growing
            with open(path, "rb") as file:
                self.assertEqual(file.read(), expected[option], name)

    def test_a_reload_while_drawing_leaves_nothing_behind(self):
        self.open_page()
        self.type("2", Keys.ENTER, "-1", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "drawing", 10)
        self.browser.refresh()
        # A fresh program at its first prompt, and nothing of the old run drawing over it.
        self.wait_for(lambda: self.stage() == "reply", 30)
        self.type("14", Keys.ENTER, "32767", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "key", 60)
        time.sleep(0.5)
        self.assertEqual(self.canvas_numbers(), colour_numbers(native_png("14\n32767\n", self.folder), self.folder))


class page_without_isolation(page):
    """The same page from a server that sends no cross-origin isolation headers: one thread."""
    isolated = False


if __name__ == "__main__":
    WEB_DIR, NATIVE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
