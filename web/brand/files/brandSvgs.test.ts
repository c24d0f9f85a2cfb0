import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { markMarkup } from "@/frame/brand/mark";
import { brandSvgs } from "./brandSvgs";

const files = brandSvgs();
const FONT = `font-family="Nunito, 'Varela Round', 'SF Pro Rounded', ui-rounded, system-ui, sans-serif"`;

function root(text: string) {
  const m = text.match(/^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 (\d+) (\d+)" width="(\d+)" height="(\d+)">(.*)<\/svg>$/);
  expect(m, "one svg root in the SVG namespace").not.toBeNull();
  const [, vw, vh, w, h, body] = m!;
  expect([vw, vh]).toEqual([w, h]);
  return { size: `${w}×${h}`, body };
}

describe("brand vector files", () => {
  it("are the nine files, each one line", () => {
    expect(Object.keys(files).sort()).toEqual(
      [
        "kivo-app-icon-dark.svg", "kivo-app-icon-light.svg", "kivo-lockup-dark.svg", "kivo-lockup-light.svg",
        "kivo-logo-dark.svg", "kivo-logo-light.svg", "kivo-mark-mono.svg", "kivo-mark-silhouette.svg", "kivo-mark.svg",
      ],
    );
    for (const text of Object.values(files)) expect(text).not.toContain("\n");
  });

  it.each([
    ["kivo-mark.svg", "100×120", markMarkup("color", "kivo")],
    ["kivo-mark-mono.svg", "100×120", markMarkup("mono", "kivo")],
    ["kivo-mark-silhouette.svg", "100×120", markMarkup("silhouette", "kivo")],
  ])("%s is exactly the mark's own markup", (name, size, markup) => {
    expect(root(files[name])).toEqual({ size, body: markup });
  });

  it.each([
    ["kivo-logo-light.svg", "240×262", "translate(61.7 4) scale(1.1666666666666667)", `<text x="120" y="236" font-size="92" letter-spacing="-1.84" text-anchor="middle" font-weight="800" ${FONT} fill="#0B1022">kivo</text>`],
    ["kivo-logo-dark.svg", "240×262", "translate(61.7 4) scale(1.1666666666666667)", `<text x="120" y="236" font-size="92" letter-spacing="-1.84" text-anchor="middle" font-weight="800" ${FONT} fill="#FFFFFF">kivo</text>`],
    ["kivo-lockup-light.svg", "300×120", "translate(4 6) scale(0.9)", `<text x="104" y="86" font-size="80" letter-spacing="-1.6" text-anchor="start" font-weight="800" ${FONT} fill="#0B1022">kivo</text>`],
    ["kivo-lockup-dark.svg", "300×120", "translate(4 6) scale(0.9)", `<text x="104" y="86" font-size="80" letter-spacing="-1.6" text-anchor="start" font-weight="800" ${FONT} fill="#FFFFFF">kivo</text>`],
  ])("%s places the colour mark and the word", (name, size, transform, text) => {
    expect(root(files[name])).toEqual({ size, body: `<g transform="${transform}">${markMarkup("color", "kivo")}</g>${text}` });
  });

  it.each([
    ["kivo-app-icon-light.svg", "#FFFFFF"],
    ["kivo-app-icon-dark.svg", "#0B1022"],
  ])("%s puts the mark 62 %% high, centred, on its ground", (name, ground) => {
    expect(root(files[name])).toEqual({
      size: "1024×1024",
      body:
        `<rect width="1024" height="1024" fill="${ground}"/>` +
        `<g transform="translate(247.46666666666664 184.32) scale(5.290666666666667)">${markMarkup("color", "icon")}</g>`,
    });
  });
});

describe("the files served from /brand/", () => {
  it.each(Object.keys(files))("%s is what the mark's markup writes today", (name) => {
    const served = readFileSync(new URL(`../../public/brand/${name}`, import.meta.url), "utf8");
    expect(served, "run node tools/brand-svgs.mjs").toBe(files[name]);
  });
});
