// The simulator's page in headless Chromium: it shows the card on the
// encoder decoded; "Remove card" takes it away, which the next ReadCard
// through the DLL sees, and the page's log and the simulator's own log show
// both. tests/browser/run.sh starts the simulator and sets the environment.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { createRequire } from "node:module";
import { join } from "node:path";
import { promisify } from "node:util";

// playwright-core is installed in build/browser-test-tools (NODE_PATH).
const { chromium } = createRequire(join(process.env.NODE_PATH, "x.js"))("playwright-core");

const env = name => {
  assert.ok(process.env[name], `${name} is not set (run tests/browser/run.sh)`);
  return process.env[name];
};
const pageUrl = env("LOCKSIM_PAGE_URL");
const simulatorLog = env("LOCKSIM_LOG");
const wineRun = env("WINE_RUN");
const tool = env("ZAMREL_TOOL");
const screenshot = env("SCREENSHOT");

// Generous: the machine is shared, and the page asks every 500 ms.
const kWaitMs = 20000;

async function waitForText(page, selector, text) {
  await page.waitForFunction(([s, t]) => document.querySelector(s).textContent.includes(t),
                             [selector, text], { timeout: kWaitMs });
}

test("remove card through the page, then ReadCard finds no card", async () => {
  const profile = mkdtempSync(join(tmpdir(), "locksim-chromium-"));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1180, height: 860 },
  });
  try {
    const page = browser.pages()[0] ?? await browser.newPage();
    await page.goto(pageUrl);
    // The guest card the scenario put on the encoder, decoded.
    await waitForText(page, "#card", "6 guest card");
    await waitForText(page, "#card", "01020A");
    await waitForText(page, "#card", "3012311200");

    await page.getByRole("button", { name: "Remove card" }).click();
    await waitForText(page, "#card", "none on the encoder");
    await waitForText(page, "#answer", "card: none on the encoder");
    assert.match(readFileSync(simulatorLog, "utf8"), /^page: card none -> card: none on the encoder$/m);

    const { stdout } = await promisify(execFile)(wineRun, [tool, "read"], { timeout: 180000 });
    const output = stdout.replace(/\r/g, "");
    assert.match(output, /^ReadCard returned 0 \(success\)$/m);
    assert.match(output, /^Card: +none on the encoder/m);
    await waitForText(page, "#log", "<- KI|");

    // A guest card again, so that the picture shows one taken apart.
    await page.getByRole("button", { name: "Put a guest card" }).click();
    await waitForText(page, "#card", "Lock number");
    await page.screenshot({ path: screenshot, fullPage: true });
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
});
