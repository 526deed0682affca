// Three browser engines behind one small interface, so that the page's
// flows are written once: headless Chromium through playwright-core,
// Firefox ESR through puppeteer-core over WebDriver BiDi, and WebKitGTK's
// MiniBrowser through WebKitWebDriver (WebDriver classic, spoken with
// plain fetch) on a virtual display.
//
// A driver opens pages: open({ locale, dark, width, height, touch }) gives
// { addScript(source), evaluate(fn, arg), setFile(selector, path), press(key), focus(selector),
//   click(selector), screenshot(path), downloaded(name), close() }.
// evaluate runs fn(arg) in the page (fn may be async; its result must be
// JSON) and bypasses the page's policy, as each engine's automation does.
import { spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { chromium, repo, scratch, standInPickers } from "./support.mjs";
import { createRequire } from "node:module";

const require = createRequire(join(repo, "web/package.json"));

// Waits until a file of that name is complete in one of the folders. A
// streamed download may show its name, empty, before its first bytes
// come: an empty file is taken only once it has stayed so for a while.
async function downloadedInto(folders, name, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    for (const folder of folders) {
      const path = join(folder, name);
      if (existsSync(path) && !readdirSync(folder).some((f) => f.startsWith(name) && f.endsWith(".part"))) {
        const size = statSync(path).size;
        await sleep(size ? 200 : 3000);
        if (statSync(path).size === size) return readFileSync(path);
      }
    }
    if (Date.now() > end) throw new Error(`${name} was not downloaded into ${folders.join(", ")}`);
    await sleep(100);
  }
}

const asCall = (fn, arg) => `(${fn})(${JSON.stringify(arg)})`;

// ---- Chromium ----

export function chromiumDriver() {
  let browser;
  return {
    name: "chromium",
    async start() {
      browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args: ["--no-sandbox"],
      });
    },
    async open(url, { locale = "en-US", dark = false, width = 1280, height = 800, touch = false } = {}) {
      const downloads = scratch("chromium-downloads");
      const context = await browser.newContext({
        locale, colorScheme: dark ? "dark" : "light", viewport: { width, height },
        hasTouch: touch, isMobile: touch, acceptDownloads: true,
      });
      await context.addInitScript(standInPickers);
      const page = await context.newPage();
      const saved = [];
      page.on("download", (download) => saved.push(download.saveAs(join(downloads, download.suggestedFilename()))));
      page.on("pageerror", (error) => console.error("page error:", error.message));
      await page.goto(url);
      return {
        addScript: (source) => page.evaluate(source),
        evaluate: (fn, arg) => page.evaluate(asCall(fn, arg)),
        setFile: (selector, path) => page.setInputFiles(selector, path),
        press: (key) => page.keyboard.press(key === "Space" ? " " : key),
        click: (selector) => page.click(selector),
        screenshot: (path) => page.screenshot({ path, fullPage: true }),
        downloaded: (name) => downloadedInto([downloads], name),
        close: () => context.close(),
        playwright: page,
      };
    },
    stop: () => browser?.close(),
  };
}

// ---- Firefox ----

// Firefox takes its language, theme and download folder as preferences,
// which hold for the whole browser: one browser per language and theme.
export function firefoxDriver() {
  const puppeteer = require("puppeteer-core");
  const browsers = new Map();
  async function browserFor(locale, dark) {
    const key = `${locale}-${dark}`;
    if (!browsers.has(key)) {
      const downloads = scratch("firefox-downloads");
      const browser = await puppeteer.launch({
        browser: "firefox",
        executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr",
        headless: true,
        extraPrefsFirefox: {
          "browser.download.folderList": 2,
          "browser.download.dir": downloads,
          "browser.download.useDownloadDir": true,
          "browser.download.always_ask_before_handling_new_types": false,
          "browser.download.start_downloads_in_tmp_dir": false,
          "intl.accept_languages": locale.startsWith("ja") ? "ja" : "en-US",
          "layout.css.prefers-color-scheme.content-override": dark ? 0 : 1,
          "ui.systemUsesDarkTheme": dark ? 1 : 0,
        },
      });
      browsers.set(key, { browser, downloads });
    }
    return browsers.get(key);
  }
  return {
    name: "firefox",
    async start() {},
    async open(url, { locale = "en-US", dark = false, width = 1280, height = 800 } = {}) {
      const { browser, downloads } = await browserFor(locale, dark);
      const page = await browser.newPage();
      page.on("pageerror", (error) => console.error("page error:", error.message));
      await page.setViewport({ width, height });
      await page.goto(url);
      return {
        addScript: (source) => page.evaluate(source),
        evaluate: (fn, arg) => page.evaluate(asCall(fn, arg)),
        setFile: async (selector, path) => (await page.$(selector)).uploadFile(path),
        press: (key) => page.keyboard.press(key === "Space" ? " " : key),
        click: (selector) => page.click(selector),
        screenshot: (path) => page.screenshot({ path, fullPage: true }),
        downloaded: (name) => downloadedInto([downloads], name),
        close: () => page.close(),
      };
    },
    async stop() {
      for (const { browser } of browsers.values()) await browser.close();
    },
  };
}

// ---- WebKit ----

const minibrowser = process.env.MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const webDriverKeys = {
  Tab: "\uE004", Enter: "\uE007", Space: "\uE00D", Escape: "\uE00C", ArrowDown: "\uE015", ArrowUp: "\uE013",
  Home: "\uE011", End: "\uE010", PageDown: "\uE00F", PageUp: "\uE00E",
};


function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// WebKitGTK takes the language from the environment and has no headless
// mode: each language gets a WebKitWebDriver of its own on a virtual
// display, and its own HOME, where the downloads land.
export function webkitDriver() {
  const drivers = new Map();
  async function driverFor(locale, dark) {
    const key = `${locale}-${dark}`;
    if (drivers.has(key)) return drivers.get(key);
    const home = scratch("webkit-home");
    const port = await freePort();
    const language = locale.startsWith("ja") ? "ja_JP" : "en_US";
    const child = spawn("xvfb-run", ["-a", "-s", "-screen 0 1400x1000x24", "WebKitWebDriver", `--port=${port}`], {
      env: { ...process.env, HOME: home, LANGUAGE: language.slice(0, 2), LANG: `${language}.UTF-8`,
        GTK_THEME: dark ? "Adwaita:dark" : "Adwaita", XDG_CONFIG_HOME: join(home, ".config") },
      stdio: "ignore", detached: true,
    });
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; ; i++) {
      try {
        await fetch(`${base}/status`);
        break;
      } catch (error) {
        if (i > 100) throw error;
        await sleep(100);
      }
    }
    const driver = { base, home, child, session: null };
    drivers.set(key, driver);
    return driver;
  }
  async function command(base, method, path, body) {
    const response = await fetch(`${base}${path}`, {
      method, headers: { "content-type": "application/json" }, body: body && JSON.stringify(body),
    });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${path}: ${value.error}: ${value.message}`);
    return value;
  }
  return {
    name: "webkit",
    async start() {},
    async open(url, { locale = "en-US", dark = false, width = 1280, height = 800 } = {}) {
      const driver = await driverFor(locale, dark);
      const { base, home } = driver;
      // WebKitWebDriver holds one session, and a MiniBrowser takes seconds
      // to start: each page of a driver is its one session's next page.
      driver.session ||= (await command(base, "POST", "/session", {
        capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: minibrowser, args: ["--automation"] } } },
      })).sessionId;
      const sessionId = driver.session;
      const s = `/session/${sessionId}`;
      const run = (method, path, body) => command(base, method, `${s}${path}`, body);
      // The window is larger than its page by the browser's own bars.
      await run("POST", "/window/rect", { width, height });
      const inner = await run("POST", "/execute/sync", { script: "return [innerWidth, innerHeight]", args: [] });
      await run("POST", "/window/rect", { width: 2 * width - inner[0], height: 2 * height - inner[1] });
      await run("POST", "/url", { url });
      const find = async (selector) => Object.values(await run("POST", "/element", { using: "css selector", value: selector }))[0];
      return {
        addScript: (source) => run("POST", "/execute/sync", { script: source, args: [] }),
        evaluate: (fn, arg) => run("POST", "/execute/async", {
          script: `const done = arguments[arguments.length - 1];
            Promise.resolve(${asCall(fn, arg)}).then(done, (e) => done({ __error: String(e && e.stack || e) }));`,
          args: [],
        }).then((value) => {
          if (value && value.__error) throw new Error(value.__error);
          return value;
        }),
        setFile: async (selector, path) => run("POST", `/element/${await find(selector)}/value`, { text: path }),
        press: (key) => run("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [
          { type: "keyDown", value: webDriverKeys[key] || key }, { type: "keyUp", value: webDriverKeys[key] || key }] }] }),
        click: async (selector) => run("POST", `/element/${await find(selector)}/click`, {}),
        screenshot: async (path) => writeFileSync(path, Buffer.from(await run("GET", "/screenshot"), "base64")),
        downloaded: (name) => downloadedInto([home, join(home, "Downloads")], name),
        close: () => run("POST", "/url", { url: "about:blank" }),
      };
    },
    async stop() {
      for (const { base, session } of drivers.values())
        if (session) await command(base, "DELETE", `/session/${session}`).catch(() => {});
      for (const { child } of drivers.values()) {
        try {
          process.kill(-child.pid);
        } catch {
          // already gone
        }
      }
    },
  };
}

export const drivers = { chromium: chromiumDriver, firefox: firefoxDriver, webkit: webkitDriver };
