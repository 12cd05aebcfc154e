"""The web build in a real browser: Debian's chromium through chromedriver (python3-selenium).

Loads the page from a local server that sends the cross-origin isolation headers, from a plain
static server (where the page's service worker makes it isolated), and from the plain server
with the service worker bypassed (one core); types the replies as key presses, or as a phone's
soft keyboard sends them, and compares the canvas and the downloaded PNG with what the native
program draws and saves.

    /usr/bin/python3 tests/web/page_test.py BUILD_WEB_DIR NATIVE_PROGRAM
"""
import base64
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from PIL import Image
from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WEB_DIR = NATIVE = None

PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]


def native_files(replies, folder, *options):
    """What the native program writes for the replies with the options: {option: bytes}."""
    paths = {option: os.path.join(folder, "native" + option.replace("-", "_") + extension)
             for option, extension in (("--save", ".png"), ("--record", ".gif"))}
    arguments = [NATIVE, "--headless", "--save", paths["--save"], "--record", paths["--record"], *options]
    subprocess.run(arguments, input=replies.encode("latin-1"), stdout=subprocess.DEVNULL, check=True, timeout=120)
    files = {}
    for option, path in paths.items():
        with open(path, "rb") as file:
            files[option] = file.read()
    return files


def native_png(replies, folder, *options):
    """The native program's saved picture for the replies (with the options), as bytes."""
    path = os.path.join(folder, "native.png")
    subprocess.run([NATIVE, "--headless", "--save", path, *options], input=replies.encode("latin-1"),
                   stdout=subprocess.DEVNULL, check=True, timeout=120)
    with open(path, "rb") as file:
        return file.read()


def picture_of(png_bytes):
    """What a PNG shows, whatever its bytes (another zlib compresses it differently): its size,
    its pixels' colours and the shape of its pixels (pHYs)."""
    with Image.open(io.BytesIO(png_bytes)) as image:
        return image.size, image.info.get("dpi"), image.info.get("aspect"), image.convert("RGB").tobytes()


def colour_numbers(png_bytes, folder):
    """The 640 x 350 colour numbers of an indexed PNG: the screen itself, or the screen at 4:3
    with square pixels, 640N x 480N (row r showing screen row r * 350 / 480N), read back."""
    path = os.path.join(folder, "decode.png")
    with open(path, "wb") as file:
        file.write(png_bytes)
    image = Image.open(path)
    assert image.mode == "P", image.mode
    numbers = list(image.getdata())
    width, height = image.size
    if (width, height) == (640, 350):
        return numbers
    scale = width // 640
    assert (width, height) == (640 * scale, 480 * scale), image.size
    # For each screen row, the first picture row that shows it.
    rows = [next(r for r in range(height) if r * 350 // height == row) for row in range(350)]
    return [numbers[rows[row] * width + column * scale] for row in range(350) for column in range(640)]


def trunk_of(screen_png):
    """The trunk: the longest run of lit rows in a column of a 640 x 350 screen's PNG, as
    (column, top, bottom)."""
    with Image.open(io.BytesIO(screen_png)) as image:
        numbers = list(image.getdata())
    best = (0, 0, 0)
    for x in range(640):
        run = 0
        for y in range(350):
            run = run + 1 if numbers[y * 640 + x] else 0
            if run > best[2] - best[1]:
                best = (x, y - run + 1, y + 1)
    return best


def gaps_down_the_trunk(image, trunk):
    """The times the brightness down the trunk's middle in `image` (the screen shown over the
    whole of it, RGB) falls and rises again between the middles of its first and last lines."""
    width, height = image.size
    column, top, bottom = trunk
    x = int((column + 0.5) * width / 640)
    middle = lambda line: (line + 0.5) * height / 350 - 0.5
    gaps, last_sign, before = 0, 0, None
    y = int(-(-middle(top) // 1))
    while y <= middle(bottom - 1):
        bright = sum(image.getpixel((x, y))[:3])
        if before is not None and bright != before:
            sign = 1 if bright > before else -1
            gaps += last_sign < 0 and sign > 0
            last_sign = sign
        before = bright
        y += 1
    return gaps


class Server:
    """serve.py, which sends the isolation headers, or a plain static server (`plain`)."""

    def __init__(self, plain=False):
        self.plain = plain
        self.start()

    def start(self):
        if self.plain:
            arguments = [sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", WEB_DIR,
                         str(getattr(self, "port", 0))]
        else:
            arguments = [sys.executable, os.path.join(ROOT, "web", "serve.py"), WEB_DIR, "0"]
        self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.process.stdout.reconfigure(line_buffering=True)
        line = self.process.stdout.readline()
        if self.plain:  # "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
            self.port = int(line.split(" port ")[1].split()[0])
            self.address = "http://127.0.0.1:%d/" % self.port
        else:
            self.address = line.split(" at ")[1].strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


def start_browser(downloads, phone=False):
    options = webdriver.ChromeOptions()
    if phone:  # a phone's screen, touch and user agent
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": 412, "height": 915, "pixelRatio": 2.625, "touch": True},
            "userAgent": "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/120.0.0.0 Mobile Safari/537.36"})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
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


class page_helpers(unittest.TestCase):
    """A browser on a server for each class of tests, and what the tests do with the page."""
    plain_server = False
    one_core = False
    phone = False

    def title_after(self, option):
        """The title from `option` on, of one reading of it (the title may change between two); None without it."""
        title = self.browser.title
        return title[title.index(option):] if option in title else None

    @classmethod
    def setUpClass(cls):
        cls.server = Server(plain=cls.plain_server)
        cls.folder = tempfile.mkdtemp(prefix="fractal-tree-web-")
        try:
            cls.browser = start_browser(cls.folder, phone=cls.phone)
            if cls.one_core:
                # No service worker: the plain server's page is not isolated, and runs on one core.
                cls.browser.execute_cdp_cmd("Network.enable", {})
                cls.browser.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
        except Exception:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        # A phone's emulated touch screen of its own for each test: one a test has touched can
        # lose the next page's first touches.
        if self.phone:
            self.browser = start_browser(self.folder, phone=True)

    def tearDown(self):
        # Nothing in the console but the program's own words.
        problems = [entry["message"] for entry in self.browser.get_log("browser")
                    if entry["level"] == "SEVERE" or "Blocking on the main thread" in entry["message"]]
        if self.phone:
            self.browser.quit()
        self.assertEqual(problems, [])

    def open_page(self, query="", keep_numbers=False):
        if not keep_numbers and self.browser.current_url.startswith(self.server.address):
            # Each test's pictures are numbered from 001.
            self.browser.execute_script("try { sessionStorage.removeItem('fractal-tree-pictures-taken');"
                                        " sessionStorage.removeItem('fractal-tree-videos-made'); } catch (e) {}")
        self.browser.get(self.server.address + query)
        self.wait_for(lambda: self.stage() == "reply", 30)
        self.assertEqual(self.browser.execute_script("return self.crossOriginIsolated === true"), not self.one_core)
        threads = self.browser.execute_script("return !!document.querySelector('script[src=\"fractal-tree-threads.js\"]')")
        self.assertEqual(threads, not self.one_core)

    def clear_downloads(self):
        for name in os.listdir(self.folder):
            if name.startswith("fractal-tree"):
                os.remove(os.path.join(self.folder, name))

    def downloaded(self, name):
        """The bytes of the download `name` once it is complete: Chromium writes NAME.crdownload
        until it is done and then gives it its name; a PNG ends with its IEND chunk, a GIF with
        its trailer; a WebM has no ending of its own, and is complete once it has its name."""
        path = os.path.join(self.folder, name)
        ending = {".png": b"IEND\xaeB`\x82", ".gif": b";", ".webm": b""}[os.path.splitext(name)[1]]

        def complete():
            if not os.path.exists(path) or any(other.endswith(".crdownload") for other in os.listdir(self.folder)):
                return None
            with open(path, "rb") as file:
                written = file.read()
            return written if written and written.endswith(ending) else None
        self.wait_for(lambda: complete() is not None, 30, lambda: str(sorted(os.listdir(self.folder))))
        return complete()

    def keys_sent_to_the_program(self):
        """From now on, each key the page queues for the program is counted: the count, read
        with keys_queued()."""
        self.browser.execute_script(
            "const keys = Module.fractalTreeKeys; window.keysQueued = 0;"
            "keys.push = function () { window.keysQueued += arguments.length; return Array.prototype.push.apply(this, arguments); };")

    def keys_queued(self):
        return self.browser.execute_script("return window.keysQueued")

    def look_drawn(self):
        """Whether the monitor's look is drawn over the screen as it is now, with no drawing of
        it waiting for a frame."""
        return self.browser.execute_script(
            "return !document.getElementById('crt').hidden && document.body.dataset.lookDrawn === 'true'")

    def status(self):
        return self.browser.execute_script("return document.getElementById('status').textContent")

    def frames_in(self, seconds):
        """The animation frames the page paints in `seconds`, and the status lines meanwhile."""
        self.browser.set_script_timeout(seconds + 30)
        return self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1]; let frames = 0; const seen = new Set();"
            "function frame() { frames++; seen.add(document.getElementById('status').textContent);"
            "  requestAnimationFrame(frame); }"
            "requestAnimationFrame(frame);"
            "setTimeout(() => done([frames, Array.from(seen)]), %d);" % (seconds * 1000))

    def largest_frame_gap_after_a_notch(self, seconds):
        """The longest time between two animation frames the page paints in the `seconds` after a
        notch of the wheel on the middle of the screen, in seconds."""
        self.browser.set_script_timeout(seconds + 30)
        return self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1]; let last = performance.now(), most = 0;"
            "function frame(now) { most = Math.max(most, now - last); last = now; requestAnimationFrame(frame); }"
            "requestAnimationFrame(frame);"
            "const screen = document.getElementById('screen'), box = screen.getBoundingClientRect();"
            "setTimeout(() => screen.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, bubbles: true, cancelable: true,"
            "  clientX: box.left + box.width / 2, clientY: box.top + box.height / 2})), 100);"
            "setTimeout(() => done(Math.max(most, performance.now() - last) / 1000), %d);" % (seconds * 1000))

    def stage(self):
        return self.browser.execute_script("return document.body.dataset.stage || ''")

    def wait_for(self, condition, seconds, what=None):
        """Waits for `condition`; `what`, if given, says what there was instead."""
        end = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > end:
                self.fail("timed out; the page is at stage '%s'%s" % (self.stage(), "; " + what() if what else ""))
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

    def canvas_image(self):
        """The canvas as painted at its own size (a view, or a picture at the device's pixels), RGB."""
        width, height, data = self.browser.execute_script(
            "const c = document.getElementById('screen'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "let text = '';"
            "for (let n = 0; n < d.length; n += 65536) text += String.fromCharCode.apply(null, d.subarray(n, n + 65536));"
            "return [c.width, c.height, btoa(text)];")
        return Image.frombytes("RGBA", (width, height), base64.b64decode(data)).convert("RGB")

    def draw(self, colour_keys, count_keys, seconds=60):
        self.open_page()
        self.type(colour_keys, Keys.ENTER)
        self.wait_for(lambda: self.browser.execute_script("return document.body.dataset.stage") == "reply", 10)
        self.type(count_keys, Keys.ENTER)
        self.wait_for(lambda: self.stage() == "key", seconds)



class page(page_helpers):
    """The page from a server that sends the isolation headers: every core."""

    def test_the_tree_is_the_native_picture_and_the_save_button_downloads_its_png(self):
        self.draw("14", "32767")
        expected = native_png("14\n32767\n", self.folder)
        self.assertEqual(self.canvas_numbers(), colour_numbers(expected, self.folder))
        # The browser stretches the 640 x 350 canvas to 4:3, as a monitor showed the screen.
        width, height = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect(); return [r.width, r.height];")
        self.assertAlmostEqual(width / height, 4 / 3, delta=0.01)
        self.type("q")
        self.wait_for(lambda: self.stage() == "ended", 10)
        self.clear_downloads()
        self.browser.find_element(By.ID, "save").click()
        saved = self.downloaded("fractal-tree-001.png")
        download = os.path.join(self.folder, "fractal-tree-001.png")
        # A picture for people: as the native program saves at 4:3 with square pixels, twice the
        # screen, pixel for pixel (size, colours, pHYs 1:1).
        with Image.open(download) as image:
            self.assertEqual(image.size, (1280, 960))
        self.assertEqual(picture_of(saved), picture_of(native_png("14\n32767\n", self.folder, "--save-scale", "2")))
        self.assertEqual(colour_numbers(saved, self.folder), colour_numbers(expected, self.folder))
        # Again is a new run in the same tab: Save is offered once there is a picture again, and
        # the pictures' numbers go on.
        self.browser.find_element(By.ID, "again").click()
        self.wait_for(lambda: self.stage() == "reply", 30)
        self.assertFalse(self.browser.find_element(By.ID, "save").is_displayed())
        self.type(Keys.F12)  # nothing to save yet
        self.type("3", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "reply", 10)
        self.type("100", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "key", 30)
        self.browser.find_element(By.ID, "save").click()
        self.downloaded("fractal-tree-002.png")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "fractal-tree-003.png")))

    def test_tab_gives_the_keys_to_the_buttons_and_a_click_on_the_screen_takes_them_back(self):
        self.open_page()
        self.type("12")
        # The cell after "12" on the first row of text (8 x 14 pixels), where the cursor blinks,
        # looked at every 20 ms for a second and a half in the page itself.
        column = (len("Enter the color (1-15) you wish to use: ") + 2) * 8
        self.browser.set_script_timeout(30)
        cursor_seen = self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1], column = arguments[0], until = performance.now() + 1500;"
            "const context = document.getElementById('screen').getContext('2d');"
            "(function look() {"
            "  if (context.getImageData(column, 0, 8, 14).data.some((value, n) => n % 4 !== 3 && value)) return done(true);"
            "  if (performance.now() > until) return done(false);"
            "  setTimeout(look, 20);"
            "})();", column)
        self.assertTrue(cursor_seen)
        self.type("3", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "reply", 10)
        self.type("2000", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "key", 60)
        # The buttons are there once there is a picture: Tab moves to them, and a key typed on
        # one is the button's, not the closing key.
        ActionChains(self.browser).send_keys(Keys.TAB).perform()
        self.assertEqual(self.browser.execute_script("return document.activeElement.id"), "save")
        self.keys_sent_to_the_program()
        ActionChains(self.browser).send_keys("9").perform()  # handled by the time it returns
        self.assertEqual(self.keys_queued(), 0)
        self.assertEqual(self.stage(), "key")
        self.assertEqual(self.canvas_numbers(), colour_numbers(native_png("123\n2000\n", self.folder), self.folder))
        self.type("x")  # a click on the screen, then the key
        self.wait_for(lambda: self.stage() == "ended", 10)

    def test_a_wrong_address_says_why_on_the_page(self):
        for query, reason in (("?rate=abc", "'rate=' in the address needs a whole number from 1 to 1000000000, not 'abc'"),
                              ("?save-scale=99", "'save-scale=' in the address needs a whole number from 1 to 8, not '99'"),
                              ("?shade&gamma=abc", "'gamma=' in the address needs a number from 1 to 10, not 'abc'"),
                              ("?shade&brightness=x", "'brightness=' in the address needs a number from 0.01 to 100, not 'x'"),
                              ("?shade&oversample=9", "'oversample=' in the address needs a whole number from 1 to 4, not '9'")):
            with self.subTest(query=query):
                self.browser.get(self.server.address + query)
                self.wait_for(lambda: self.browser.execute_script(
                    "return !document.getElementById('message').hidden"), 30)
                words = self.browser.find_element(By.ID, "message").text
                self.assertIn(reason, words)
                self.assertNotIn("--", words)
                self.assertFalse(self.browser.find_element(By.ID, "save").is_displayed())  # no picture to save
                self.assertEqual(self.status(), "cannot start")
                self.assertEqual(self.stage(), "")
        self.browser.get_log("browser")  # the program's complaints are warnings, kept out of tearDown

    def test_the_longest_count_keeps_the_page_live_and_finishes_exact(self):
        self.open_page()
        idle_frames, _ = self.frames_in(2)  # what this machine paints meanwhile, as the baseline
        started = time.monotonic()
        self.type("9", Keys.ENTER, "-1", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "drawing", 10)
        # While it draws, the page paints: animation frames keep coming, and the progress shows.
        frames, progress = self.frames_in(2)
        self.assertGreaterEqual(frames, idle_frames / 4, "the page paints far fewer frames while drawing")
        self.assertTrue(any(text.startswith("drawing ") and text.endswith(" %") for text in progress), progress)
        self.wait_for(lambda: self.stage() == "key", 600)
        print("\n%s: the longest count took %.1f s" % (type(self).__name__, time.monotonic() - started), file=sys.stderr)
        self.assertEqual(self.status(), "press a key or tap")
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
        # The same drawing unpaced first: what this machine adds to the pace.
        self.clear_downloads()
        self.open_page()
        self.type("11", Keys.ENTER, "10000", Keys.ENTER)
        started = time.monotonic()
        self.wait_for(lambda: self.stage() == "key", 30)
        unpaced = time.monotonic() - started

        # 10000 iterations at 5000 a second: two seconds.
        self.open_page("?rate=5000")
        self.assertEqual(self.browser.title, "fractal-tree")
        self.type("11", Keys.ENTER, "10000", Keys.ENTER)
        started = time.monotonic()
        self.wait_for(lambda: "% drawn" in self.browser.title, 10)
        self.type(Keys.F12)
        moment = colour_numbers(self.downloaded("fractal-tree-001.png"), self.folder)
        self.wait_for(lambda: self.stage() == "key", 30)
        elapsed = time.monotonic() - started
        self.assertGreater(elapsed, 1.9)
        self.assertLess(elapsed, 2.0 * 1.1 + unpaced + 0.2)
        self.assertEqual(self.browser.title, "fractal-tree - done: a key ends the run")
        expected = colour_numbers(native_png("11\n10000\n", self.folder), self.folder)
        self.assertEqual(self.canvas_numbers(), expected)
        # The picture of that moment: part of the tree, and nothing else.
        lit = [n for n, colour in enumerate(moment) if colour]
        self.assertGreater(len(lit), 0)
        self.assertLess(len(lit), sum(1 for colour in expected if colour))
        self.assertTrue(all(expected[n] == moment[n] for n in lit))

    def test_a_recording_and_a_save_scale_in_the_address_give_the_native_files(self):
        self.clear_downloads()
        self.open_page("?record&save-scale=2")
        self.type("10", Keys.ENTER, "100000", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "key", 30)
        self.type("q")
        self.wait_for(lambda: self.stage() == "ended", 10)
        expected = native_files("10\n100000\n", self.folder, "--save-scale", "2")
        for button, name, option in (("recording", "fractal-tree.gif", "--record"), ("save", "fractal-tree-001.png", "--save")):
            self.browser.find_element(By.ID, button).click()
            written = self.downloaded(name)
            # The PNG pixel for pixel; the GIF, whose coding has no choices, byte for byte.
            if option == "--save":
                self.assertEqual(picture_of(written), picture_of(expected[option]), name)
            else:
                self.assertEqual(written, expected[option], name)

    def test_a_reload_while_drawing_leaves_nothing_behind(self):
        self.open_page()
        self.type("2", Keys.ENTER, "-1", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "drawing", 10)
        # The address is the picture's link now (?replies=2,-1), and a reload would draw it
        # again: the page's own address, without them, is reloaded.
        self.assertIn("replies=2,-1", self.browser.execute_script("return location.search"))
        self.browser.execute_script("history.replaceState(null, '', location.pathname)")
        self.browser.refresh()
        # A fresh program at its first prompt, and nothing of the old run drawing over it.
        self.wait_for(lambda: self.stage() == "reply", 30)
        self.type("14", Keys.ENTER, "32767", Keys.ENTER)
        self.wait_for(lambda: self.stage() == "key", 60)
        self.wait_for(lambda: self.browser.title == "fractal-tree - done: a key ends the run", 10, lambda: self.browser.title)
        self.assertEqual(self.canvas_numbers(), colour_numbers(native_png("14\n32767\n", self.folder), self.folder))


    def test_a_view_of_many_points_keeps_the_page_painting_and_a_notch_meanwhile_is_taken(self):
        self.draw("14", "300000000", seconds=120)
        # The view of 300 million points takes seconds on one core: the page paints meanwhile.
        gap = self.largest_frame_gap_after_a_notch(3)
        self.assertLess(gap, 0.5, "the page stood still while a view was drawn")
        self.wait_for(lambda: "--view " in self.browser.title, 10)
        # A notch while it is drawn is taken: the view before is given up for the new one.
        left, top, width, height = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")
        self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": "mouseWheel", "x": left + 0.5 * width, "y": top + 0.5 * height, "deltaX": 0, "deltaY": -100})
        self.wait_for(lambda: "1.6x: printf " in self.browser.title, 20)
        # A key in a view does nothing: Esc is the screen again, where one ends the run.
        self.type(Keys.ESCAPE)
        self.wait_for(lambda: "--view" not in self.browser.title, 10)
        self.type("q")
        self.wait_for(lambda: self.stage() == "ended", 60)

    def test_the_wheel_looks_closer_at_the_runs_points_at_the_devices_pixels(self):
        self.draw("14", "300000")
        # Two notches of the wheel at a branch, as a mouse sends them.
        left, top, width, height = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")
        for _ in range(2):
            self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": "mouseWheel", "x": left + 0.6 * width, "y": top + 0.4 * height, "deltaX": 0, "deltaY": -100})
        self.wait_for(lambda: "1.6x: printf " in self.browser.title, 10)
        options = self.title_after("--view ").split()
        self.assertEqual(len(options), 4, self.browser.title)
        ratio = self.browser.execute_script("return window.devicePixelRatio")
        columns, rows = (int(n) for n in options[3].split("x"))
        self.assertEqual((columns, rows), (round(width * ratio), round(height * ratio)))
        path = os.path.join(self.folder, "view.png")
        subprocess.run([NATIVE, "--headless", "--save", path, *options], input=b"14\n300000\n",
                       stdout=subprocess.DEVNULL, check=True, timeout=120)
        with Image.open(path) as image:
            expected = [255 if n else 0 for n in image.getdata()]

        # The canvas is the view, at the device's pixels, once it has been drawn whole.
        def canvas_view():
            return self.browser.execute_script(
                "const c = document.getElementById('screen');"
                "if (c.width !== arguments[0] || c.height !== arguments[1]) return [];"
                "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                "const lit = []; for (let n = 0; n < d.length; n += 4) lit.push(d[n] === 255 && d[n + 1] === 255 && d[n + 2] === 0x55 ? 255 : d[n]);"
                "return lit;", columns, rows)
        self.wait_for(lambda: canvas_view() == expected, 10)
        self.assertGreater(expected.count(255), 1000)

        # Out, as far as the wheel goes: the view stops at the widest, 1000 across, and the
        # title stays a view that the options take.
        for _ in range(60):
            self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": "mouseWheel", "x": left + 0.6 * width, "y": top + 0.4 * height, "deltaX": 0, "deltaY": 100})

        def across():
            title = self.browser.title
            if "--view " not in title:
                return 0
            x0, _, x1, _ = (float(n) for n in title[title.index("--view "):].split()[1].split(","))
            return x1 - x0
        self.wait_for(lambda: across() > 1000 / 1.25, 20)
        self.assertLessEqual(across(), 1000)
        self.assertNotIn("nan", self.browser.title)
        self.assertNotIn("inf", self.browser.title)

        # "Whole tree" gives the screen back, as it was; the key still ends the run.
        self.browser.find_element(By.ID, "whole").click()
        self.wait_for(lambda: "--view" not in self.browser.title, 10)
        self.wait_for(lambda: self.browser.execute_script("return document.getElementById('screen').width") == 640, 10)
        self.assertEqual(self.canvas_numbers(), colour_numbers(native_png("14\n300000\n", self.folder), self.folder))
        self.type("q")
        self.wait_for(lambda: self.stage() == "ended", 10)


    def test_the_video_button_records_the_flight_into_the_view_shown_as_a_webm_that_plays(self):
        self.draw("14", "100000")
        video = self.browser.find_element(By.ID, "video")
        self.assertTrue(video.is_displayed())
        self.assertEqual(video.get_attribute("aria-pressed"), "false")
        left, top, width, height = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")
        self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": "mouseWheel", "x": left + 0.6 * width, "y": top + 0.4 * height, "deltaX": 0, "deltaY": -100})
        self.wait_for(lambda: "view complete" in self.browser.title, 30, lambda: self.browser.title)
        self.clear_downloads()
        video.click()
        # Pressed while the flight is played and recorded, three seconds of it.
        self.wait_for(lambda: video.get_attribute("aria-pressed") == "true", 10)
        saved = self.downloaded("fractal-tree-001.webm")
        self.wait_for(lambda: "saved fractal-tree-001.webm" in self.browser.title, 10, lambda: self.browser.title)
        self.assertEqual(video.get_attribute("aria-pressed"), "false")
        self.assertGreater(len(saved), 0)
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=codec_name,nb_read_frames", "-of", "json", os.path.join(self.folder, "fractal-tree-001.webm")],
            capture_output=True, check=True, timeout=60)
        stream = json.loads(probe.stdout)["streams"][0]
        self.assertIn(stream["codec_name"], ("vp8", "vp9"))
        self.assertGreater(int(stream["nb_read_frames"]), 0)
        # The run goes on in the view: a key there does nothing, Esc and a key end it.
        self.assertEqual(self.stage(), "key")
        self.type(Keys.ESCAPE)
        self.wait_for(lambda: "--view" not in self.browser.title, 10)
        self.type("q")
        self.wait_for(lambda: self.stage() == "ended", 10)
        self.assertTrue(video.get_attribute("hidden") is not None)

    def test_in_a_view_a_question_mark_shows_the_help_other_keys_do_nothing_and_esc_then_a_key_ends(self):
        self.draw("14", "300000")
        left, top, width, height = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")
        self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": "mouseWheel", "x": left + 0.5 * width, "y": top + 0.5 * height, "deltaX": 0, "deltaY": -100})
        self.wait_for(lambda: "view complete" in self.browser.title, 20, lambda: self.browser.title)
        # The title gives the view as the command that draws it, its replies first.
        self.assertIn("1.2x: printf '%s\\n' 14 300000 | fractal-tree --headless --view ", self.browser.title)

        # The help's frame is the palette's light grey, which a view of lit and unlit points never has.
        def help_frame_pixels():
            return self.browser.execute_script(
                "const c = document.getElementById('screen');"
                "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                "let n = 0; for (let i = 0; i < d.length; i += 4) n += d[i] === 0xAA && d[i + 1] === 0xAA && d[i + 2] === 0xAA;"
                "return n;")
        self.assertEqual(help_frame_pixels(), 0)
        self.type("h", "?")
        self.wait_for(lambda: help_frame_pixels() > 1000, 10, lambda: str(help_frame_pixels()))
        self.type("?")
        self.wait_for(lambda: help_frame_pixels() == 0, 10, lambda: str(help_frame_pixels()))
        self.assertEqual(self.stage(), "key")
        self.assertIn("--view ", self.browser.title)
        self.type(Keys.ESCAPE)
        self.wait_for(lambda: "--view" not in self.browser.title, 10)
        self.type("h")
        self.wait_for(lambda: self.stage() == "ended", 10)

    def test_the_address_is_the_pictures_link_and_back_walks_the_views(self):
        # The replies typed ahead by the address: the prompts answered, the tree drawn.
        self.open_page()
        self.browser.get(self.server.address + "?replies=14,300000")
        self.wait_for(lambda: self.stage() == "key", 60)
        self.assertIn("replies=14,300000", self.browser.execute_script("return location.search"))
        left, top, width, height = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")

        def notch(x, y):
            self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": "mouseWheel", "x": left + x * width, "y": top + y * height, "deltaX": 0, "deltaY": -100})

        def view_in(text):
            return text[text.index("--view "):].split()[1] if "--view " in text else None

        def address_view():
            return self.browser.execute_script("return new URLSearchParams(location.search).get('view')")
        # Two views stopped at: each a step of the browser's history, the address its link.
        notch(0.6, 0.4)
        self.wait_for(lambda: view_in(self.browser.title) is not None and address_view() == view_in(self.browser.title), 10,
                      lambda: self.browser.title + " / " + str(address_view()))
        first = view_in(self.browser.title)
        notch(0.3, 0.3)
        self.wait_for(lambda: view_in(self.browser.title) not in (None, first) and address_view() == view_in(self.browser.title), 10)
        second = view_in(self.browser.title)
        # Save PNG saves what is shown, the view, saying how it was made.
        self.clear_downloads()
        self.browser.find_element(By.ID, "save").click()
        self.downloaded("fractal-tree-001.png")
        download = os.path.join(self.folder, "fractal-tree-001.png")
        options = self.title_after("--view ").split()
        with Image.open(download) as image:
            command = image.info.get("Command", "")
            saved_size = image.size
        self.assertEqual("%dx%d" % saved_size, options[3])
        self.assertIn("--view " + second, command)
        self.assertIn("--save fractal-tree-001.png", command)
        path = os.path.join(self.folder, "view.png")
        subprocess.run([NATIVE, "--headless", "--save", path, *options], input=b"14\n300000\n",
                       stdout=subprocess.DEVNULL, check=True, timeout=120)
        with open(download, "rb") as file, open(path, "rb") as native:
            self.assertEqual(picture_of(file.read()), picture_of(native.read()))
        # Back: the view before; Back again: the screen; Forward: the first view again.
        self.browser.back()
        self.wait_for(lambda: view_in(self.browser.title) == first, 10, lambda: self.browser.title)
        self.browser.back()
        self.wait_for(lambda: view_in(self.browser.title) is None, 10, lambda: self.browser.title)
        self.browser.forward()
        self.wait_for(lambda: view_in(self.browser.title) == first, 10, lambda: self.browser.title)
        self.assertEqual(self.stage(), "key")
        # Share gives that link: the system's share sheet, or here the clipboard, said on the page.
        self.browser.find_element(By.ID, "share").click()
        self.wait_for(lambda: "view=" + first in self.status(), 10, self.status)

    def view_in_title(self):
        title = self.browser.title
        return title[title.index("--view "):].split()[1] if "--view " in title else None

    def view_in_address(self):
        return self.browser.execute_script("return new URLSearchParams(location.search).get('view')")

    def wait_until_the_address_names(self, view):
        """Waits for the title to show `view` (None: the screen) and the address to name it."""
        self.wait_for(lambda: self.view_in_title() == view and self.view_in_address() == view, 10,
                      lambda: "%s / %s" % (self.browser.title, self.view_in_address()))

    def test_backspace_and_the_browsers_back_and_forward_walk_one_history(self):
        self.open_page()
        self.browser.get(self.server.address + "?replies=14,300000")
        self.wait_for(lambda: self.stage() == "key", 60)
        left, top, width, height = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")
        self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": "mouseWheel", "x": left + 0.6 * width, "y": top + 0.4 * height, "deltaX": 0, "deltaY": -100})
        self.wait_for(lambda: self.view_in_title() is not None, 10, lambda: self.browser.title)
        first = self.view_in_title()
        self.wait_until_the_address_names(first)
        # Left, stopped at; Backspace: the view before, in the title and the address alike.
        self.type(Keys.ARROW_LEFT)
        self.wait_for(lambda: self.view_in_title() not in (None, first), 10, lambda: self.browser.title)
        moved = self.view_in_title()
        self.wait_until_the_address_names(moved)
        self.type(Keys.BACKSPACE)
        self.wait_until_the_address_names(first)
        # Left and Backspace at once, before the view is stopped at: the step it left.
        self.type(Keys.ARROW_LEFT, Keys.BACKSPACE)
        self.wait_until_the_address_names(first)
        # The browser's Forward goes where Backspace came from; its Back twice, to the screen.
        self.browser.forward()
        self.wait_until_the_address_names(moved)
        self.browser.back()
        self.wait_until_the_address_names(first)
        self.browser.back()
        self.wait_until_the_address_names(None)
        self.browser.forward()
        self.wait_until_the_address_names(first)
        # And Backspace after the browser's walk: the screen, the step before.
        self.type(Keys.BACKSPACE)
        self.wait_until_the_address_names(None)
        self.assertEqual(self.stage(), "key")

    def test_the_wheel_zooms_by_its_delta_a_trackpads_small_ones_as_much_as_they_add_up_to(self):
        self.open_page()
        self.browser.get(self.server.address + "?replies=14,300000")
        self.wait_for(lambda: self.stage() == "key", 60)
        screen_across = 0.8533333333333334  # the whole screen's plane, -0.42666.. to 0.42666..
        cases = [
            # the events, their deltaY and deltaMode, the magnification they make
            (30, -4, 0, 1.25 ** 1.2),  # a trackpad's, 120 pixels in all: a notch and a fifth, not 808x
            (1, -1, 1, 1.25),          # a line: a notch
            (2, -150, 0, 1.25 ** 3),   # a mouse's larger notches
        ]
        for events, delta_y, delta_mode, magnified in cases:
            with self.subTest(events=events, delta_y=delta_y, delta_mode=delta_mode):
                self.browser.execute_script(
                    "const screen = document.getElementById('screen'), box = screen.getBoundingClientRect();"
                    "for (let n = 0; n < arguments[0]; n++)"
                    "  screen.dispatchEvent(new WheelEvent('wheel', {deltaY: arguments[1], deltaMode: arguments[2],"
                    "    bubbles: true, cancelable: true, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2}));",
                    events, delta_y, delta_mode)

                def across():
                    view = self.view_in_title()
                    if view is None:
                        return None
                    x0, _, x1, _ = (float(n) for n in view.split(","))
                    return x1 - x0
                # However the events were taken (one look or several), where they end.
                self.wait_for(lambda: across() is not None and abs(screen_across / across() / magnified - 1) < 1e-6, 10,
                              lambda: self.browser.title)
                self.browser.find_element(By.ID, "whole").click()
                self.wait_for(lambda: self.view_in_title() is None, 10, lambda: self.browser.title)

    def test_the_monitors_look_is_drawn_over_the_screen_switched_by_its_button_and_remembered(self):
        # Twice the device's pixels: the screen's box 1430 or so high, four pixels a scanline.
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": 1000, "height": 800, "deviceScaleFactor": 2, "mobile": False})
        try:
            self.open_page()
            self.browser.get(self.server.address + "?replies=10,1000000&look=crt")
            self.wait_for(lambda: self.stage() == "key", 60)
            shown = lambda: self.browser.execute_script("return !document.getElementById('crt').hidden")
            self.wait_for(lambda: "done" in self.browser.title and self.look_drawn(), 10)
            trunk = trunk_of(native_png("10\n1000000\n", self.folder))

            def screenshot():
                box = self.browser.execute_script(
                    "const r = document.getElementById('screen').getBoundingClientRect();"
                    "return [r.left, r.top, r.width, r.height];")
                shot = self.browser.execute_cdp_cmd("Page.captureScreenshot", {"format": "png", "clip": {
                    "x": box[0], "y": box[1], "width": box[2], "height": box[3], "scale": 1}})
                return Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")
            look = screenshot()
            self.assertEqual(self.browser.execute_script("return document.getElementById('crt').dataset.drawnBy"), "webgl2")
            self.assertGreaterEqual(look.size[1], 1400)
            self.assertEqual(gaps_down_the_trunk(look, trunk), trunk[2] - trunk[1] - 1)
            # Save PNG writes the look, as the native program's --look crt does.
            self.clear_downloads()
            self.browser.find_element(By.ID, "save").click()
            saved = self.downloaded("fractal-tree-001.png")
            self.assertEqual(picture_of(saved), picture_of(native_png("10\n1000000\n", self.folder, "--look", "crt")))
            # The Monitor button: the exact pixels, the address and the next visit saying so.
            self.browser.find_element(By.ID, "look").click()
            self.wait_for(lambda: not shown(), 10)
            self.assertEqual(self.canvas_numbers(), list(Image.open(io.BytesIO(native_png("10\n1000000\n", self.folder))).getdata()))
            self.assertIn("look=sharp", self.browser.execute_script("return location.search"))
            self.browser.find_element(By.ID, "look").click()
            self.wait_for(shown, 10)
            self.browser.get(self.server.address + "?replies=10,1000")
            self.wait_for(lambda: self.stage() == "key", 60)
            self.wait_for(shown, 10)
            self.assertEqual(self.browser.execute_script("return document.getElementById('look').getAttribute('aria-pressed')"), "true")
            # Without WebGL2 the program computes the look, and the page paints it.
            hidden = self.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source":
                "const plain = HTMLCanvasElement.prototype.getContext;"
                "HTMLCanvasElement.prototype.getContext = function (kind, o) { return kind === 'webgl2' ? null : plain.call(this, kind, o); };"})
            try:
                self.browser.get(self.server.address + "?replies=10,1000000")
                self.wait_for(lambda: self.stage() == "key", 60)
                self.wait_for(lambda: "done" in self.browser.title and self.look_drawn(), 10)
                self.assertEqual(self.browser.execute_script("return document.getElementById('crt').dataset.drawnBy"), "2d")
                self.assertEqual(gaps_down_the_trunk(screenshot(), trunk), trunk[2] - trunk[1] - 1)
            finally:
                self.browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": hidden["identifier"]})
        finally:
            self.browser.execute_script("try { localStorage.removeItem('fractal-tree-look'); } catch (e) {}")
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_the_monitors_look_by_webgl2_is_the_programs_own_picture_to_3_levels(self):
        # A 976 x 900 window at twice the device's pixels: the screen's box 1920 x 1440, the
        # native program's picture at --save-scale 3, at the look's full strength.
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": 976, "height": 900, "deviceScaleFactor": 2, "mobile": False})
        try:
            self.open_page()
            self.browser.get(self.server.address + "?replies=10,1000000&look=crt&save-scale=3")
            self.wait_for(lambda: self.stage() == "key", 60)
            self.wait_for(lambda: "done" in self.browser.title and self.look_drawn(), 10)
            self.assertEqual(self.browser.execute_script("return document.getElementById('crt').dataset.drawnBy"), "webgl2")
            self.assertEqual(self.browser.execute_script(
                "const c = document.getElementById('crt'); return [c.width, c.height];"), [1920, 1440])
            self.browser.set_script_timeout(30)
            # The frame WebGL2 drew, read back in the frame it is drawn in (before the page shows
            # it and its buffer is cleared), bottom row first.
            frame = self.browser.execute_async_script(
                "const done = arguments[arguments.length - 1], c = document.getElementById('crt');"
                "window.dispatchEvent(new Event('resize'));"
                "requestAnimationFrame(function () {"
                "  const gl = c.getContext('webgl2'), pixels = new Uint8Array(c.width * c.height * 4);"
                "  gl.readPixels(0, 0, c.width, c.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);"
                "  let text = '';"
                "  for (let n = 0; n < pixels.length; n += 65536) text += String.fromCharCode.apply(null, pixels.subarray(n, n + 65536));"
                "  done(btoa(text));"
                "});")
            shown = Image.frombytes("RGBA", (1920, 1440), base64.b64decode(frame)).convert("RGB").transpose(Image.FLIP_TOP_BOTTOM)
            with Image.open(io.BytesIO(native_png("10\n1000000\n", self.folder, "--look", "crt", "--save-scale", "3"))) as saved:
                computed = saved.convert("RGB")
            # Save PNG writes the processor's picture of that size, to the level.
            self.clear_downloads()
            self.browser.find_element(By.ID, "save").click()
            with Image.open(io.BytesIO(self.downloaded("fractal-tree-001.png"))) as saved:
                self.assertEqual(saved.convert("RGB").tobytes(), computed.tobytes())
            self.assertEqual(shown.size, computed.size)
            # Every channel of every pixel WebGL2 drew within 3 levels of the processor's.
            worst = max(abs(a - b) for a, b in zip(shown.tobytes(), computed.tobytes()))
            self.assertLessEqual(worst, 3)
        finally:
            self.browser.execute_script("try { localStorage.removeItem('fractal-tree-look'); } catch (e) {}")
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_shade_in_the_address_shades_the_views_and_the_shade_button_toggles_it(self):
        def view_colours():
            return self.browser.execute_script(
                "const c = document.getElementById('screen'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                "const seen = new Set(); for (let n = 0; n < d.length; n += 4) seen.add(d[n] << 16 | d[n + 1] << 8 | d[n + 2]);"
                "return seen.size;")
        self.open_page()
        self.browser.get(self.server.address + "?replies=14,300000&view=-0.15,0.05,0.15,0.25&shade&gamma=3")
        self.wait_for(lambda: self.stage() == "key", 60)
        self.wait_for(lambda: "--shade --gamma 3" in self.browser.title, 10, lambda: self.browser.title)
        button = self.browser.find_element(By.ID, "shade")
        self.assertEqual(button.get_attribute("aria-pressed"), "true")
        self.wait_for(lambda: view_colours() > 50, 10, lambda: str(view_colours()))
        # Saved as shown: the native program's picture with the same options, a sample a pixel.
        self.clear_downloads()
        self.browser.find_element(By.ID, "save").click()
        saved = self.downloaded("fractal-tree-001.png")
        with Image.open(io.BytesIO(saved)) as image:
            command = image.info.get("Command", "")
        self.assertIn("--shade --gamma 3 --oversample 1", command)
        # The title's command, a sample a pixel as shown.
        options = self.title_after("--view ").split()
        self.assertEqual(options[-2:], ["--oversample", "1"])
        path = os.path.join(self.folder, "shaded.png")
        subprocess.run([NATIVE, "--headless", "--save", path, *options], input=b"14\n300000\n",
                       stdout=subprocess.DEVNULL, check=True, timeout=120)
        with open(path, "rb") as native:
            self.assertEqual(picture_of(saved), picture_of(native.read()))
        # The button: the view shown drawn again, lit and unlit, the address without shade; the
        # page is not loaded again (a mark on it stays), nor the run drawn again (its stage stays).
        self.browser.execute_script("window.shadeMark = true")
        view = self.title_after("--view ").split()[1]
        button.click()
        self.wait_for(lambda: "shade" not in self.browser.execute_script("return location.search"), 10)
        self.wait_for(lambda: "--view " in self.browser.title and "--shade" not in self.browser.title, 60,
                      lambda: self.browser.title)
        self.assertEqual(self.stage(), "key")
        self.assertTrue(self.browser.execute_script("return window.shadeMark === true"))
        self.assertEqual(self.title_after("--view ").split()[1], view)
        self.assertEqual(self.browser.find_element(By.ID, "shade").get_attribute("aria-pressed"), "false")
        self.wait_for(lambda: view_colours() <= 2, 10, lambda: str(view_colours()))
        # And shaded again, as the address says.
        button.click()
        self.wait_for(lambda: "--shade --gamma 3" in self.browser.title, 60, lambda: self.browser.title)
        self.assertIn("shade", self.browser.execute_script("return location.search"))
        self.wait_for(lambda: view_colours() > 50, 10, lambda: str(view_colours()))
        self.assertEqual(self.stage(), "key")
        self.assertTrue(self.browser.execute_script("return window.shadeMark === true"))

    def test_a_palette_in_the_address_tones_the_views_as_the_native_program_and_its_choice_switches_it(self):
        def saved_as_the_native_picture(name):
            self.clear_downloads()
            self.browser.find_element(By.ID, "save").click()
            saved = self.downloaded(name)
            options = self.title_after("--view ").split()
            path = os.path.join(self.folder, "toned.png")
            subprocess.run([NATIVE, "--headless", "--save", path, *options], input=b"14\n300000\n",
                           stdout=subprocess.DEVNULL, check=True, timeout=120)
            with open(path, "rb") as native:
                self.assertEqual(picture_of(saved), picture_of(native.read()))
            with Image.open(io.BytesIO(saved)) as image:
                return image.info.get("Command", ""), image.convert("RGB").getcolors(1 << 20)

        self.open_page()
        self.browser.get(self.server.address + "?replies=14,300000&view=-0.15,0.05,0.15,0.25&shade&palette=magma")
        self.wait_for(lambda: self.stage() == "key", 60)
        self.wait_for(lambda: "--palette magma" in self.browser.title, 10, lambda: self.browser.title)
        choice = self.browser.find_element(By.ID, "palette")
        self.assertTrue(choice.is_displayed())
        self.assertEqual(choice.get_attribute("value"), "magma")
        command, colours = saved_as_the_native_picture("fractal-tree-001.png")
        self.assertIn("--shade --oversample 1 --palette magma", command)
        # Magma's purples and pinks, not the run's yellow: blue over green in many pixels.
        self.assertGreater(sum(count for count, (r, g, b) in colours if b > g + 20), 100)
        # Another palette chosen tones the view shown again in place: the page is not loaded
        # again, nor the run drawn again; the address and the title follow.
        self.browser.execute_script("window.paletteMark = true")
        Select(choice).select_by_value("viridis")
        self.wait_for(lambda: "--palette viridis" in self.browser.title, 10, lambda: self.browser.title)
        self.wait_for(lambda: "palette=viridis" in self.browser.execute_script("return location.search"), 10)
        self.assertEqual(self.stage(), "key")
        self.assertTrue(self.browser.execute_script("return window.paletteMark === true"))
        command, _ = saved_as_the_native_picture("fractal-tree-002.png")
        self.assertIn("--palette viridis", command)
        # The run's colour is no palette: neither the title nor the address names one.
        Select(choice).select_by_value("colour")
        self.wait_for(lambda: "--shade" in self.browser.title and "--palette" not in self.browser.title, 10,
                      lambda: self.browser.title)
        self.assertNotIn("palette", self.browser.execute_script("return location.search"))
        # Lit views have no palette to choose.
        self.browser.find_element(By.ID, "shade").click()
        self.wait_for(lambda: not choice.is_displayed(), 10)

    def test_a_view_in_the_address_is_shown_once_there_are_points_and_bad_replies_are_named(self):
        self.open_page()
        self.browser.get(self.server.address + "?replies=14,300000&view=-0.15,0.05,0.15,0.25")
        self.wait_for(lambda: self.stage() == "key", 60)
        self.wait_for(lambda: "--view " in self.browser.title, 10)
        self.assertTrue(self.browser.find_element(By.ID, "whole").is_displayed())
        # The view was widened to the screen's shape, which the program notes: no failure, and
        # the run's end offers its picture (a key ends it on the screen, after Esc).
        self.type(Keys.ESCAPE)
        self.wait_for(lambda: "--view" not in self.browser.title, 10)
        self.type("q")
        self.wait_for(lambda: self.stage() == "ended", 10)
        self.assertNotEqual(self.status(), "nothing drawn")
        self.assertTrue(self.browser.find_element(By.ID, "save").is_displayed())
        self.assertIn("the view is widened to",
                      self.browser.execute_script("return document.getElementById('message').textContent"))
        self.browser.get(self.server.address + "?replies=14,lots")
        self.wait_for(lambda: "'replies=' in the address needs whole numbers" in
                      self.browser.execute_script("return document.getElementById('message').textContent"), 10)
        self.assertNotEqual(self.stage(), "reply")


    def test_high_density_screens_show_their_views_in_the_memory_the_page_has(self):
        cases = [
            # the window's size in CSS pixels, the device's pixels to one, the address, a wheel notch
            # (the longest count on every core; on one core a shaded view that follows it takes minutes)
            (1440, 900, 2, "?replies=10,%s&view=-0.1,0,0.1,0.2&shade" % ("1000000" if self.one_core else "-1"), False),
            (2560, 1440, 2, "?replies=10,100000&view=-0.1,0,0.1,0.2&shade", False),
            (1900, 1000, 2, "?replies=10,1000000&view=-0.1,0,0.1,0.2&shade&oversample=2", False),
            (3840, 2160, 2, "?replies=10,1000000&view=-0.1,0,0.1,0.2", False),
            (1920, 1080, 2, "?replies=10,1000000&shade", True),
        ]
        try:
            for width, height, ratio, query, notch in cases:
                with self.subTest(size="%dx%d at %g" % (width, height, ratio), query=query):
                    self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                                 {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})
                    self.open_page()
                    self.browser.get(self.server.address + query)
                    self.wait_for(lambda: self.stage() == "key", 600)
                    if notch:
                        box = self.browser.execute_script(
                            "const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")
                        self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
                            "type": "mouseWheel", "x": box[0] + box[2] / 2, "y": box[1] + box[3] / 2, "deltaX": 0, "deltaY": -100})
                    self.wait_for(lambda: "view complete" in self.browser.title, 600, lambda: self.browser.title + " / " + self.status())
                    # At the device's pixels, on the canvas as the title says.
                    size = self.title_after("--size ").split()[1]
                    canvas = self.browser.execute_script(
                        "const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
                        "return [c.width, c.height, Math.round(r.width * devicePixelRatio), Math.round(r.height * devicePixelRatio)];")
                    self.assertEqual(size, "%dx%d" % tuple(canvas[:2]))
                    self.assertEqual(canvas[:2], canvas[2:])
                    self.assertEqual(self.status(), "press a key or tap")
                    self.assertTrue(self.browser.find_element(By.ID, "message").get_attribute("hidden"))
        finally:
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_the_address_types_two_replies_and_nothing_more(self):
        self.open_page()
        self.browser.get(self.server.address + "?replies=10,100,5")
        self.wait_for(lambda: self.stage() == "key", 60)
        self.assertEqual(self.browser.title, "fractal-tree - done: a key ends the run")
        self.assertIn("replies=10,100", self.browser.execute_script("return location.search"))
        self.assertNotIn("replies=10,100,", self.browser.execute_script("return location.search"))
        self.assertEqual(self.canvas_numbers(), colour_numbers(native_png("10\n100\n", self.folder), self.folder))

    def test_quick_monitor_clicks_leave_the_address_at_the_look_shown(self):
        self.open_page()
        try:
            self.browser.get(self.server.address + "?replies=10,1000&look=sharp")
            self.wait_for(lambda: self.stage() == "key", 60)
            # 201 clicks, more than the browser lets a page write its address in a while.
            self.browser.execute_script("const b = document.getElementById('look'); for (let n = 0; n < 201; n++) b.click();")
            self.assertEqual(self.browser.find_element(By.ID, "look").get_attribute("aria-pressed"), "true")
            self.wait_for(lambda: "look=crt" in self.browser.execute_script("return location.search"), 10,
                          lambda: self.browser.execute_script("return location.search"))
            self.assertEqual(self.browser.execute_script("return localStorage.getItem('fractal-tree-look')"), "crt")
        finally:
            self.browser.execute_script("try { localStorage.removeItem('fractal-tree-look'); } catch (e) {}")

    # A curl of a branch 12,000 times closer, where the run's 32767 points are few.
    curl = "-0.16384,0.226195,-0.16377,0.2262475"

    def attractor_in_address(self):
        return self.browser.execute_script("return new URLSearchParams(location.search).get('attractor')")

    def test_attractor_in_the_address_draws_the_tree_itself_as_the_native_program_lit_and_shaded(self):
        for shade in ("", "&shade"):
            with self.subTest(shade=shade):
                self.open_page()
                self.browser.get(self.server.address + "?replies=14,32767&attractor=1&view=" + self.curl + shade)
                self.wait_for(lambda: self.stage() == "key", 60)
                self.wait_for(lambda: "view complete" in self.browser.title and "the tree itself, " in self.browser.title,
                              60, lambda: self.browser.title)
                self.assertEqual(self.browser.find_element(By.ID, "attractor").get_attribute("aria-pressed"), "true")
                # The title's command, the canvas's size: the native program's picture, pixel for pixel.
                options = self.title_after("--view ").split()
                shown = self.canvas_image()
                self.assertEqual(options[2:5], ["--size", "%dx%d" % shown.size, "--attractor"])
                self.assertEqual("--shade" in options, bool(shade))
                with Image.open(io.BytesIO(native_png("14\n32767\n", self.folder, *options))) as native:
                    self.assertEqual(native.size, shown.size)
                    self.assertEqual(native.convert("RGB").tobytes(), shown.tobytes())

    def test_the_tree_itself_button_and_a_switch_the_views_and_the_address_history_and_share_keep_it(self):
        self.open_page()
        self.browser.get(self.server.address + "?replies=14,32767&attractor=1&view=" + self.curl)
        self.wait_for(lambda: self.stage() == "key", 60)
        self.wait_for(lambda: "the tree itself, " in self.browser.title, 60, lambda: self.browser.title)
        button = self.browser.find_element(By.ID, "attractor")
        pressed = lambda: button.get_attribute("aria-pressed")
        self.assertTrue(button.is_displayed())
        self.assertEqual((pressed(), self.attractor_in_address()), ("true", "1"))
        # The button: the view shown drawn again of the run's points; the button and the address follow.
        view = self.view_in_title()
        button.click()
        self.wait_for(lambda: "--view " in self.browser.title and "--attractor" not in self.browser.title, 60,
                      lambda: self.browser.title)
        self.assertNotIn("the tree itself, ", self.browser.title)
        self.wait_for(lambda: self.attractor_in_address() is None, 10, lambda: str(self.attractor_in_address()))
        self.assertEqual(pressed(), "false")
        self.assertEqual(self.view_in_title(), view)
        # A in the view: the tree itself again, which the button and the address say too.
        self.type("a")
        self.wait_for(lambda: "the tree itself, " in self.browser.title and pressed() == "true" and
                      self.attractor_in_address() == "1", 60, lambda: self.browser.title)
        self.assertEqual(self.stage(), "key")
        # A step of the history made, and Back: the address keeps it.
        left, top, width, height = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")
        self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": "mouseWheel", "x": left + 0.5 * width, "y": top + 0.5 * height, "deltaX": 0, "deltaY": -100})
        self.wait_for(lambda: self.view_in_title() not in (None, view), 10, lambda: self.browser.title)
        closer = self.view_in_title()
        self.wait_until_the_address_names(closer)
        self.assertEqual(self.attractor_in_address(), "1")
        self.browser.back()
        self.wait_for(lambda: self.view_in_title() != closer and self.view_in_address() == self.view_in_title(), 10,
                      lambda: self.browser.title)
        self.assertEqual(self.attractor_in_address(), "1")
        self.browser.forward()
        self.wait_until_the_address_names(closer)
        self.assertEqual(self.attractor_in_address(), "1")
        self.assertIn("the tree itself, ", self.browser.title)
        # Share's link.
        self.browser.find_element(By.ID, "share").click()
        self.wait_for(lambda: "attractor=1" in self.status(), 10, self.status)
        # A reload: the tree itself again, from the address.
        self.browser.refresh()
        self.wait_for(lambda: self.stage() == "key", 60)
        self.wait_for(lambda: "the tree itself, " in self.browser.title, 60, lambda: self.browser.title)
        self.assertEqual(self.browser.find_element(By.ID, "attractor").get_attribute("aria-pressed"), "true")

    def test_the_help_shows_over_the_monitors_look_drawn_into_it(self):
        # A 976 x 900 window at twice the device's pixels: the screen's box 1920 x 1440, as
        # the native program's picture at --save-scale 3.
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": 976, "height": 900, "deviceScaleFactor": 2, "mobile": False})
        try:
            self.open_page()
            self.browser.get(self.server.address + "?replies=10,1000000&look=crt")
            self.wait_for(lambda: self.stage() == "key", 60)
            self.wait_for(lambda: "done" in self.browser.title and self.look_drawn(), 10)
            crt_shown = lambda: self.browser.execute_script("return !document.getElementById('crt').hidden")
            canvas_size = lambda: self.browser.execute_script("const c = document.getElementById('screen'); return [c.width, c.height];")
            # The help's frame is the palette's light grey.
            grey = lambda image: sum(1 for pixel in image.getdata() if pixel == (0xAA, 0xAA, 0xAA))
            self.type(Keys.F1)
            self.wait_for(lambda: not crt_shown() and canvas_size() == [1920, 1440], 30, lambda: str(canvas_size()))
            shown = self.canvas_image()
            self.assertGreater(grey(shown), 1000)
            # Around the help, the look as the program computes it for --look crt, to the level.
            with Image.open(io.BytesIO(native_png("10\n1000000\n", self.folder, "--look", "crt", "--save-scale", "3"))) as saved:
                computed = saved.convert("RGB")
            edge = 1440 // 20
            self.assertEqual(shown.crop((0, 0, 1920, edge)).tobytes(), computed.crop((0, 0, 1920, edge)).tobytes())
            self.assertEqual(shown.crop((0, 1440 - edge, 1920, 1440)).tobytes(),
                             computed.crop((0, 1440 - edge, 1920, 1440)).tobytes())
            self.assertNotEqual(shown.tobytes(), computed.tobytes())
            # Monitor: the exact pixels, the help over them still.
            self.browser.find_element(By.ID, "look").click()
            self.wait_for(lambda: canvas_size() == [640, 350], 10, lambda: str(canvas_size()))
            with Image.open(io.BytesIO(native_png("10\n1000000\n", self.folder))) as screen:
                self.assertGreater(grey(self.canvas_image()), grey(screen.convert("RGB")) + 500)
            self.assertFalse(crt_shown())
            # The look again, and the help taken away: the look drawn over the screen.
            self.browser.find_element(By.ID, "look").click()
            self.wait_for(lambda: canvas_size() == [1920, 1440], 30, lambda: str(canvas_size()))
            self.type("?")
            self.wait_for(lambda: canvas_size() == [640, 350] and self.look_drawn(), 10, lambda: str(canvas_size()))
            self.assertEqual(self.canvas_numbers(), colour_numbers(native_png("10\n1000000\n", self.folder), self.folder))
        finally:
            self.browser.execute_script("try { localStorage.removeItem('fractal-tree-look'); } catch (e) {}")
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

class page_on_one_core(page):
    """The same page where no service worker runs, from a plain server: one core."""
    plain_server = True
    one_core = True


class scripts_web_server(unittest.TestCase):
    """The server scripts/web starts, on its own."""

    def test_a_path_it_cannot_hold_is_answered_400_and_a_query_that_holds_a_nul_is_the_pages(self):
        import urllib.error
        import urllib.request
        server = Server()
        try:
            with self.assertRaises(urllib.error.HTTPError) as answer:
                urllib.request.urlopen(server.address + "index%00.html", timeout=10)
            self.assertEqual(answer.exception.code, 400)
            # The page itself says which parameter is bad: the server serves it.
            with urllib.request.urlopen(server.address + "?rate=%00&view=1%002", timeout=10) as page:
                self.assertEqual(page.status, 200)
                self.assertIn(b"<canvas", page.read())
        finally:
            server.stop()


    def serve(self, folder, *options):
        """serve.py on `folder`, and its address."""
        process = subprocess.Popen([sys.executable, os.path.join(ROOT, "web", "serve.py"), folder, "0", *options],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (process.terminate(), process.wait(timeout=10), process.stdout.close()))
        return process, process.stdout.readline().split(" at ")[1].strip()

    def answer(self, address):
        import urllib.error
        try:
            with urllib.request.urlopen(address, timeout=30) as reply:
                return reply.status
        except urllib.error.HTTPError as error:
            return error.code

    def test_only_the_folders_own_files_are_served_and_no_folder_is_listed(self):
        folder = tempfile.mkdtemp(prefix="fractal-tree-served-")
        outside = tempfile.mkdtemp(prefix="fractal-tree-outside-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.addCleanup(shutil.rmtree, outside, True)
        for path, text in ((os.path.join(folder, "index.html"), "page"), (os.path.join(outside, "secret.txt"), "secret")):
            with open(path, "w") as file:
                file.write(text)
        os.mkdir(os.path.join(folder, "pictures"))
        # A folder whose index is a link out of the folder, under the second name the handler takes.
        os.mkdir(os.path.join(folder, "linked"))
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(folder, "linked", "index.htm"))
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(folder, "secret.txt"))
        os.symlink(outside, os.path.join(folder, "elsewhere"))
        os.symlink(os.path.join(folder, "index.html"), os.path.join(folder, "same.html"))
        _, address = self.serve(folder)
        cases = [("", 200), ("index.html", 200), ("same.html", 200), ("secret.txt", 404), ("elsewhere/secret.txt", 404),
                 ("elsewhere/", 404), ("pictures/", 404), ("linked/", 404), ("%ED%A0%80", 400),
                 ("%2e%2e/" + os.path.basename(outside) + "/secret.txt", 404)]
        for path, status in cases:
            with self.subTest(path=path):
                self.assertEqual(self.answer(address + path), status)

    def test_idle_connections_are_closed_and_their_threads_bounded(self):
        import socket
        process, address = self.serve(WEB_DIR, "--idle-seconds", "2")
        port = int(address.rsplit(":", 1)[1].strip("/"))
        held = []
        for _ in range(300):  # half-open: connected, and nothing sent
            connection = socket.socket()
            connection.settimeout(5)
            try:
                connection.connect(("127.0.0.1", port))
            except OSError:
                connection.close()
                continue
            held.append(connection)
        self.addCleanup(lambda: [connection.close() for connection in held])
        self.assertGreater(len(held), 100)
        threads = len(os.listdir("/proc/%d/task" % process.pid))
        self.assertLessEqual(threads, 64 + 2)
        # Each is closed by the server once idle, and the page is served again.
        for connection in held:
            connection.settimeout(60)
            try:
                self.assertEqual(connection.recv(1), b"")
            except ConnectionResetError:
                pass
        self.assertEqual(self.answer(address), 200)


class page_on_a_plain_server(page_helpers):
    """A plain static server, which sends no isolation headers: the page's service worker makes
    the page isolated, and keeps its files for when the server is gone."""
    plain_server = True

    def test_the_page_uses_every_core_and_loads_again_with_the_server_gone(self):
        self.draw("14", "32767")
        expected = colour_numbers(native_png("14\n32767\n", self.folder), self.folder)
        self.assertEqual(self.canvas_numbers(), expected)
        self.server.stop()
        try:
            self.draw("14", "32767")
            self.assertEqual(self.canvas_numbers(), expected)
        finally:
            self.server.start()

    def test_the_page_opened_from_disk_says_to_serve_it(self):
        self.browser.get("file://" + os.path.join(WEB_DIR, "index.html"))
        self.wait_for(lambda: self.status() == "cannot run from a file", 10)
        words = self.browser.find_element(By.ID, "message").text
        self.assertIn("serve its folder (scripts/web does)", words)

    def test_the_page_can_be_installed(self):
        self.open_page()
        manifest = self.browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(document.querySelector('link[rel=manifest]').href).then(r => r.json()).then(done);")
        self.assertEqual(manifest["display"], "standalone")
        self.assertEqual(manifest["theme_color"], "#000000")
        sizes = {}
        for icon in manifest["icons"]:
            size = self.browser.execute_async_script(
                "const done = arguments[arguments.length - 1]; const image = new Image();"
                "image.onload = () => done([image.naturalWidth, image.naturalHeight]); image.onerror = () => done(null);"
                "image.src = arguments[0];", icon["src"])
            sizes[icon["sizes"]] = size
        self.assertEqual(sizes, {"192x192": [192, 192], "512x512": [512, 512]})
        # A maskable icon, whose tree stays inside the middle 80 % that any shape keeps, on black.
        maskable = [icon for icon in manifest["icons"] if icon.get("purpose") == "maskable"]
        self.assertEqual([icon["sizes"] for icon in maskable], ["512x512"])
        with urllib.request.urlopen(self.server.address + maskable[0]["src"], timeout=10) as answer:
            picture = Image.open(io.BytesIO(answer.read())).convert("RGBA")
        self.assertEqual(picture.getpixel((0, 0)), (0, 0, 0, 255))
        left, top, right, bottom = picture.convert("L").point(lambda level: 255 if level else 0).getbbox()
        for x, y in ((left, top), (right, top), (left, bottom), (right, bottom)):
            self.assertLess(((x - 256) ** 2 + (y - 256) ** 2) ** 0.5, 0.4 * 512, (x, y))
        # The favicon that browsers ask for at the top of the site, whatever the page links.
        with urllib.request.urlopen(self.server.address + "favicon.ico", timeout=10) as answer:
            favicon = answer.read()
        self.assertEqual(favicon[:4], b"\x00\x00\x01\x00")
        with Image.open(io.BytesIO(favicon)) as icon:
            self.assertEqual(sorted(icon.info["sizes"]), [(16, 16), (32, 32), (48, 48)])
        links = self.browser.execute_script(
            "return Array.from(document.querySelectorAll('link[rel=icon]'), link => link.getAttribute('href'))")
        self.assertEqual(sorted(links), ["favicon.ico", "icon-192.png"])

    def test_the_page_says_what_it_is_above_the_screen(self):
        self.open_page()
        about = self.browser.find_element(By.ID, "about")
        self.assertIn("exact picture", about.text)
        self.assertIn("old PC program", about.text)
        above = self.browser.execute_script(
            "return document.getElementById('about').getBoundingClientRect().bottom <="
            "  document.getElementById('frame').getBoundingClientRect().top")
        self.assertTrue(above)


class page_reloaded(page_helpers):
    """Reloads of every kind, in a fresh profile on a plain server, from the first visit on:
    the browser may bring back a page from its back-forward cache, or bypass the worker."""
    plain_server = True

    def test_every_kind_of_reload_comes_back_isolated(self):
        self.open_page()
        reloads = {
            "refresh": self.browser.refresh,
            "Page.reload": lambda: self.browser.execute_cdp_cmd("Page.reload", {}),
            "Page.reload ignoring the cache": lambda: self.browser.execute_cdp_cmd("Page.reload", {"ignoreCache": True}),
            "location.reload": lambda: self.browser.execute_script("location.reload()"),
        }
        for name, reload in reloads.items():
            for attempt in (1, 2):
                with self.subTest(reload=name, attempt=attempt):
                    self.browser.execute_script("document.body.dataset.stage = 'before the reload'")
                    reload()
                    # A page that fell back to one core would take its 10 s wait for the worker.
                    self.wait_for(lambda: self.stage() == "reply", 5)
                    self.assertTrue(self.browser.execute_script("return self.crossOriginIsolated === true"))
                    self.assertTrue(self.browser.execute_script(
                        "return !!document.querySelector('script[src=\"fractal-tree-threads.js\"]')"))


class page_on_a_phone(page_helpers):
    """A phone: a touch screen and a soft keyboard, which sends its text as input events."""
    plain_server = True
    phone = True

    def tap_screen(self):
        box = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2];")
        for kind in ("touchStart", "touchEnd"):
            points = [] if kind == "touchEnd" else [{"x": box[0], "y": box[1]}]
            self.browser.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def soft_keyboard(self, text):
        """As a soft keyboard types: keydown 229 "Unidentified", then the text inserted."""
        for character in text:
            self.browser.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Unidentified",
                                                                    "windowsVirtualKeyCode": 229})
            self.browser.execute_cdp_cmd("Input.insertText", {"text": character})
            self.browser.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Unidentified",
                                                                    "windowsVirtualKeyCode": 229})

    def touch(self, kind, *points):
        """Fingers on the screen at `points`, each its own touch."""
        self.browser.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": px, "y": py, "id": n} for n, (px, py) in enumerate(points)]})

    def draw_by_touch(self, colour, count):
        """The page opened, its replies typed on the soft keyboard, as a phone's user does."""
        self.open_page()
        self.tap_screen()
        self.soft_keyboard(colour)
        self.soft_key("Enter", 13)
        self.soft_keyboard(count)
        self.soft_key("Enter", 13)

    def soft_key(self, key, code):
        for kind in ("rawKeyDown", "char", "keyUp") if key == "Enter" else ("rawKeyDown", "keyUp"):
            event = {"type": kind, "key": key, "code": key, "windowsVirtualKeyCode": code}
            if kind == "char":
                event["text"] = "\r"
            self.browser.execute_cdp_cmd("Input.dispatchKeyEvent", event)

    def test_a_pinch_zooms_a_drag_pans_and_a_tap_still_ends_the_run(self):
        self.draw_by_touch("14", "300000")
        self.wait_for(lambda: self.stage() == "key", 60)
        x, y, width = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2, r.width];")

        touch = self.touch
        # Two fingers a tenth of the screen apart move to two tenths: twice as close.
        touch("touchStart", (x - width / 20, y), (x + width / 20, y))
        for step in range(1, 6):
            spread = width / 20 * (1 + step / 5)
            touch("touchMove", (x - spread, y), (x + spread, y))
        touch("touchEnd")
        self.wait_for(lambda: "--view " in self.browser.title, 10)
        self.assertFalse(self.stage() == "ended", "a pinch is no tap")
        zoomed = self.title_after("--view ")
        # One finger's drag pans, and is no tap either.
        touch("touchStart", (x, y))
        for step in range(1, 6):
            touch("touchMove", (x + step * 10, y + step * 5))
        touch("touchEnd")
        self.wait_for(lambda: self.title_after("--view ") not in (None, zoomed), 10)
        self.assertEqual(self.stage(), "key")
        # A still tap on a view does nothing; "Whole tree" gives the screen back, and a tap on
        # the screen is the closing key, as ever.
        self.keys_sent_to_the_program()
        self.tap_screen()
        # Input is handled in order: once a later move is, the tap's click has been too.
        self.browser.execute_cdp_cmd("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": 1, "y": 1})
        self.assertEqual(self.keys_queued(), 0)
        self.assertEqual(self.stage(), "key")
        self.assertIn("--view ", self.browser.title)
        self.browser.find_element(By.ID, "whole").click()
        self.wait_for(lambda: "--view" not in self.browser.title, 10)
        self.tap_screen()
        self.wait_for(lambda: self.stage() == "ended", 10)

    def test_a_slow_pinch_reaches_what_the_fingers_asked_and_keeps_the_point_between_them(self):
        self.draw_by_touch("14", "300000")
        self.wait_for(lambda: self.stage() == "key", 60, lambda: self.browser.execute_script("return location.href + ' ' + document.activeElement.id + ' ' + document.title"))
        # The screen back at its size from the reply's closer look (a quarter-second transition).
        self.wait_for(lambda: self.browser.execute_script("return document.getAnimations().length === 0"), 10)
        x, y, width = self.browser.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2, r.width];")

        touch = self.touch
        # From a fortieth of the screen apart to thirteen fortieths, a pixel or so a step, the
        # two fingers about the screen's middle: thirteen times as close, about that middle.
        start = width / 80
        touch("touchStart", (x - start, y), (x + start, y))
        steps = 200
        for step in range(1, steps + 1):
            spread = start * (1 + 12 * step / steps)
            touch("touchMove", (x - spread, y), (x + spread, y))
        touch("touchEnd")

        def rect():
            title = self.browser.title
            if "--view " not in title:
                return None
            return [float(n) for n in title[title.index("--view "):].split()[1].split(",")]
        self.wait_for(lambda: rect() is not None and "13x" in self.browser.title, 20, lambda: self.browser.title)
        x0, y0, x1, y1 = rect()
        screen_across = 0.8533333333333334  # the whole screen's plane, -0.42666.. to 0.42666..
        # Within 2 %: the first spread, a few pixels, is rounded where the touches are given.
        self.assertAlmostEqual(screen_across / (x1 - x0), 13, delta=0.26)
        # The point between the fingers, the screen's middle, is still in the middle (a pixel).
        pixel = (x1 - x0) / self.browser.execute_script("return document.getElementById('screen').width")
        self.assertLess(abs((x0 + x1) / 2 - 0.0), pixel)
        self.assertLess(abs((y0 + y1) / 2 - 0.21333333333333335), pixel)
        self.assertEqual(self.stage(), "key")

    def test_a_shaded_view_of_nine_samples_a_pixel_is_shown_at_the_phones_pixels(self):
        self.open_page()
        self.browser.get(self.server.address + "?replies=10,1000000&view=-0.1,0,0.1,0.2&shade&oversample=3")
        self.wait_for(lambda: "view complete" in self.browser.title, 300, lambda: self.browser.title + " / " + self.status())
        self.assertIn("--oversample 3", self.browser.title)
        # The canvas as the title says, about the device's pixels (the view's size is taken
        # while the screen may still be coming back from the reply's closer look).
        size = self.title_after("--size ").split()[1]
        canvas = self.browser.execute_script(
            "const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
            "return [c.width, c.height, Math.round(r.width * devicePixelRatio), Math.round(r.height * devicePixelRatio)];")
        self.assertEqual(size, "%dx%d" % tuple(canvas[:2]))
        self.assertGreater(canvas[0], 0.9 * canvas[2])
        self.assertEqual(self.status(), "press a key or tap")

    def test_replies_typed_on_a_soft_keyboard_and_a_tap_that_ends_the_run(self):
        self.open_page()
        self.tap_screen()
        self.assertEqual(self.browser.execute_script("return document.activeElement.id"), "typing")
        self.assertEqual(self.browser.execute_script("return document.activeElement.inputMode"), "numeric")
        self.soft_keyboard("15")
        self.soft_key("Backspace", 8)  # takes back the 5
        self.soft_keyboard("4")
        self.soft_key("Enter", 13)
        self.wait_for(lambda: self.browser.execute_script(
            "return document.body.dataset.stage === 'reply'"), 10)
        self.soft_keyboard("32767")
        self.soft_key("Enter", 13)
        self.wait_for(lambda: self.stage() == "key", 60)
        self.assertEqual(self.status(), "press a key or tap")
        self.assertEqual(self.canvas_numbers(), colour_numbers(native_png("14\n32767\n", self.folder), self.folder))
        self.tap_screen()
        self.wait_for(lambda: self.stage() == "ended", 10)
        # No reply is typed now: the soft keyboard is given up, and covers no button.
        self.assertNotEqual(self.browser.execute_script("return document.activeElement.id"), "typing")

    def test_the_bar_holds_every_button_shown_with_a_view_in_its_two_rows(self):
        # Shaded, the palette's choice is shown too; "Whole tree" comes with the view.
        self.browser.get(self.server.address + "?replies=14,1000&shade&view=-0.2,0,0.2,0.3")
        self.wait_for(lambda: self.stage() == "key" and "--view" in self.browser.title, 30)
        shown, inside = self.browser.execute_script(
            "const bar = document.getElementById('bar'), box = bar.getBoundingClientRect();"
            "const shown = Array.from(bar.children).filter(e => !e.hidden).map(e => e.id);"
            "const inside = Array.from(bar.children).filter(e => !e.hidden).every(e => {"
            "  const r = e.getBoundingClientRect(); return r.top >= box.top && r.bottom <= box.bottom; });"
            "return [shown, inside];")
        for button in ("whole", "save", "share", "video", "shade", "palette", "attractor", "look"):
            self.assertIn(button, shown)
        self.assertTrue(inside, shown)

    def test_the_screen_has_a_margin_and_its_dialogue_is_readable_upright(self):
        self.open_page()
        frame, screen, width = self.browser.execute_script(
            "const box = id => { const r = document.getElementById(id).getBoundingClientRect();"
            "  return [r.left, r.right, r.width]; };"
            "return [box('frame'), box('screen'), innerWidth];")
        self.assertGreaterEqual(frame[0], 4)
        self.assertLessEqual(frame[1], width - 4)
        # A glyph is 8 of the screen's 640 columns; at least 7 CSS pixels wide while a reply is
        # typed (after the screen's short zoom), the whole screen in the frame once it draws.
        self.wait_for(lambda: self.browser.execute_script(
            "return document.getElementById('screen').getBoundingClientRect().width / 80") >= 7, 5)
        self.tap_screen()
        self.soft_keyboard("14")
        self.soft_key("Enter", 13)
        self.soft_keyboard("1000")
        self.soft_key("Enter", 13)
        self.wait_for(lambda: self.stage() == "key", 60)
        self.wait_for(lambda: abs(self.browser.execute_script(
            "return document.getElementById('screen').getBoundingClientRect().width") - frame[2]) < 0.5, 5)


if __name__ == "__main__":
    WEB_DIR, NATIVE = os.path.abspath(sys.argv[1]), sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
