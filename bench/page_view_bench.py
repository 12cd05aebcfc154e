"""The page's view of the longest count beside its drawing, in one run: the WebAssembly lanes.

    /usr/bin/python3 bench/page_view_bench.py BUILD_WEB_DIR [--runs N] [--shade]

Draws the longest count on the page (colour 9, count -1) in headless Chromium on every core,
timed from the stage "drawing" to the stage "key" as the page's clock has them; then a notch of
the wheel on the middle of the screen asks for a view of all its points at the canvas's own
pixels, timed from the notch to the canvas's last change (the page paints a view as it fills in,
every frame, and once more when it is drawn whole; looked at every 20 ms). With --shade, the
views are shaded (&shade). Prints each run, and the view's time over the drawing's.
"""
import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "web"))
import page_test  # noqa: E402  (its server and browser)
import page_bench  # noqa: E402  (the page's drawing of the longest count, timed)

# A notch on the middle of the screen, and a look at the canvas every 20 ms: the page's clock at
# the notch and at the canvas's last change, once it has not changed for `quiet` ms.
VIEW_CLOCK = """
const done = arguments[arguments.length - 1], quiet = arguments[0];
const screen = document.getElementById('screen'), box = screen.getBoundingClientRect();
const asked = performance.now();
screen.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, bubbles: true, cancelable: true,
  clientX: box.left + box.width / 2, clientY: box.top + box.height / 2}));
let last = asked, seen = '';
function look() {
  const data = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
  let sum = 0;
  for (let n = 0; n < data.length; n += 4) sum = (sum * 31 + data[n] + data[n + 1] + data[n + 2]) | 0;
  const now = screen.width + 'x' + screen.height + ':' + sum;
  if (now !== seen) { seen = now; last = performance.now(); }
  if (performance.now() - last > quiet && document.title.includes('--view ')) done([(last - asked) / 1000, screen.width, screen.height]);
  else setTimeout(look, 20);
}
setTimeout(look, 20);
"""


def drawing_and_view(browser, address):
    drawing = page_bench.page_seconds(browser, address)
    browser.set_script_timeout(300)
    view, width, height = browser.execute_async_script(VIEW_CLOCK, 10000)
    return drawing, view, width, height


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("web_dir")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--shade", action="store_true")
    arguments = parser.parse_args()
    page_test.WEB_DIR = os.path.abspath(arguments.web_dir)
    server = page_test.Server(plain=True)
    browser = page_test.start_browser(tempfile.mkdtemp(prefix="fractal-tree-bench-"))
    try:
        ratios = []
        for run in range(arguments.runs):
            drawing, view, width, height = drawing_and_view(browser, server.address + ("?shade" if arguments.shade else ""))
            ratios.append(view / drawing)
            print("run %d: drawing %.2f s, %sview at %d x %d %.2f s, %.2f times the drawing" %
                  (run + 1, drawing, "shaded " if arguments.shade else "", width, height, view, view / drawing), flush=True)
        print("cores: %d; the view over the drawing: %.2f-%.2f times" % (os.cpu_count(), min(ratios), max(ratios)))
    finally:
        browser.quit()
        server.stop()


if __name__ == "__main__":
    main()
