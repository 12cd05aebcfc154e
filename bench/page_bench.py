"""The page's longest count beside the native program's, in one run on this machine.

    /usr/bin/python3 bench/page_bench.py BUILD_WEB_DIR NATIVE_PROGRAM [--runs N] [--one-core]

Times the native program's whole run of the longest count (colour 9, count -1, headless), then
the page's drawing of it in headless Chromium (from the stage "drawing" to the stage "key", as
the page's own clock has them), cross-origin isolated on every core and, with --one-core, with
its service worker bypassed (one core); prints each run, the best of each and the ratios.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "web"))
import page_test  # noqa: E402  (its server and browser)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

# Notes the page's clock at each change of its stage.
STAGE_CLOCK = """
window.stageTimes = {};
new MutationObserver(() => { window.stageTimes[document.body.dataset.stage] = performance.now(); })
  .observe(document.body, {attributes: true, attributeFilter: ['data-stage']});
"""


def native_seconds(native):
    started = time.monotonic()
    subprocess.run([native, "--headless"], input=b"9\n-1\n", stdout=subprocess.DEVNULL, check=True)
    return time.monotonic() - started


def page_seconds(browser, address):
    browser.get(address)
    end = time.monotonic() + 60
    while browser.execute_script("return document.body.dataset.stage || ''") != "reply":
        if time.monotonic() > end:
            raise RuntimeError("the page did not start")
        time.sleep(0.05)
    browser.execute_script(STAGE_CLOCK)
    canvas = browser.find_element(By.ID, "screen")
    ActionChains(browser).send_keys_to_element(canvas, "9", Keys.ENTER, "-1", Keys.ENTER).perform()
    while browser.execute_script("return window.stageTimes.key === undefined"):
        time.sleep(0.02)
    times = browser.execute_script("return window.stageTimes")
    return (times["key"] - times["drawing"]) / 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("web_dir")
    parser.add_argument("native")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--one-core", action="store_true")
    arguments = parser.parse_args()
    page_test.WEB_DIR = os.path.abspath(arguments.web_dir)

    server = page_test.Server(plain=True)  # any static server: the service worker isolates the page
    browser = page_test.start_browser(tempfile.mkdtemp(prefix="fractal-tree-bench-"))
    try:
        kinds = [("every core", False)] + ([("one core", True)] if arguments.one_core else [])
        results = {"native": []}
        for name, one_core in kinds:
            results[name] = []
        for run in range(arguments.runs):
            results["native"].append(native_seconds(arguments.native))
            for name, one_core in kinds:
                browser.execute_cdp_cmd("Network.enable", {})
                browser.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": one_core})
                results[name].append(page_seconds(browser, server.address))
            print("run %d: " % (run + 1) + ", ".join("%s %.2f s" % (name, seconds[-1]) for name, seconds in results.items()),
                  flush=True)
        native = min(results["native"])
        print("cores: %d" % os.cpu_count())
        print("native program, whole run: %.2f s (best of %d)" % (native, arguments.runs))
        for name, _ in kinds:
            best = min(results[name])
            print("page, %s: %.2f s (best of %d), %.1f x the native run" % (name, best, arguments.runs, best / native))
    finally:
        browser.quit()
        server.stop()


if __name__ == "__main__":
    main()
