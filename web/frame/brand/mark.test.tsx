import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { BrandMark } from "./BrandMark";
import { BIG_DOTS_PATH, DOTS_PATH, KIVO_PATH, VIOLET_PATH, BUBBLE_PATH, WAVE_PATH, circlesPath, markMarkup } from "./mark";

describe("mark paths", () => {
  it("builds the dots in their shortest decimal form", () => {
    expect(DOTS_PATH).toBe(
      "M39.1 69.5a4.4 4.4 0 1 0 8.8 0a4.4 4.4 0 1 0 -8.8 0ZM51.6 69.5a4.4 4.4 0 1 0 8.8 0a4.4 4.4 0 1 0 -8.8 0ZM64.1 69.5a4.4 4.4 0 1 0 8.8 0a4.4 4.4 0 1 0 -8.8 0Z",
    );
    expect(BIG_DOTS_PATH).toBe(
      "M28 80a6 6 0 1 0 12 0a6 6 0 1 0 -12 0ZM44 80a6 6 0 1 0 12 0a6 6 0 1 0 -12 0ZM60 80a6 6 0 1 0 12 0a6 6 0 1 0 -12 0Z",
    );
    expect(circlesPath(0.3, [[0.1, 0.2]])).toBe("M-0.2 0.2a0.3 0.3 0 1 0 0.6 0a0.3 0.3 0 1 0 -0.6 0Z");
  });
});

describe("markMarkup", () => {
  it("writes the colour mark with its gradients, clip and dots in order", () => {
    expect(markMarkup("color")).toBe(
      "<defs>" +
        '<linearGradient id="kivo-body" x1="0.25" y1="0" x2="0.75" y2="1"><stop offset="0" stop-color="#22D3EE"/><stop offset="0.5" stop-color="#0EA5F5"/><stop offset="1" stop-color="#1F6BFF"/></linearGradient>' +
        '<linearGradient id="kivo-violet" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#A855F7" stop-opacity="0"/><stop offset="0.42" stop-color="#A855F7" stop-opacity="0.95"/><stop offset="0.78" stop-color="#6366F1" stop-opacity="0.85"/><stop offset="1" stop-color="#1F6BFF" stop-opacity="0"/></linearGradient>' +
        '<linearGradient id="kivo-bubble" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#2563EB"/><stop offset="1" stop-color="#1B45D8"/></linearGradient>' +
        '<linearGradient id="kivo-wave" x1="0" y1="0" x2="1" y2="0.4"><stop offset="0" stop-color="#5EEAFF"/><stop offset="1" stop-color="#22B8F5"/></linearGradient>' +
        `<clipPath id="kivo-clip"><path d="${KIVO_PATH}"/></clipPath>` +
        "</defs>" +
        `<path d="${KIVO_PATH}" fill="url(#kivo-body)"/>` +
        '<g clip-path="url(#kivo-clip)">' +
        `<path d="${VIOLET_PATH}" fill="url(#kivo-violet)"/>` +
        `<path d="${BUBBLE_PATH}" fill="url(#kivo-bubble)"/>` +
        `<path d="${WAVE_PATH}" fill="url(#kivo-wave)" opacity="0.92"/>` +
        "</g>" +
        `<path fill="#FFFFFF" d="${DOTS_PATH}"/>`,
    );
  });

  it("keeps the colour mark's dots even with dots off, under its own prefix", () => {
    const m = markMarkup("color", "icon", { dots: false });
    expect(m).toContain(`<path fill="#FFFFFF" d="${DOTS_PATH}"/>`);
    expect(m).toContain('id="icon-clip"');
    expect(m).not.toContain("kivo-");
  });

  it.each([
    ["silhouette", true, `<path fill="#FFFFFF" fill-rule="evenodd" d="${KIVO_PATH}${BIG_DOTS_PATH}"/>`],
    ["silhouette", false, `<path fill="#FFFFFF" fill-rule="evenodd" d="${KIVO_PATH}"/>`],
    ["mono", true, `<path fill="#1F6BFF" d="${KIVO_PATH}"/><path fill="#FFFFFF" d="${BIG_DOTS_PATH}"/>`],
    ["mono", false, `<path fill="#1F6BFF" d="${KIVO_PATH}"/>`],
  ])("%s with dots %s", (variant, dots, want) => {
    expect(markMarkup(variant, "kivo", { dots })).toBe(want);
  });
});

describe("BrandMark", () => {
  it("sizes the svg by height and keeps the box's aspect", () => {
    const html = renderToStaticMarkup(<BrandMark size={60} className="x" />);
    expect(html).toMatch(/^<svg viewBox="0 0 100 120" width="50" height="60" class="x" aria-hidden="true">/);
    expect(renderToStaticMarkup(<BrandMark />)).toContain('width="23.333333333333332" height="28"');
  });

  it("gives two marks on one page different gradient ids", () => {
    const html = renderToStaticMarkup(
      <div>
        <BrandMark />
        <BrandMark />
      </div>,
    );
    const ids = [...html.matchAll(/<clipPath id="([^"]+)"/g)].map((m) => m[1]);
    expect(ids).toHaveLength(2);
    expect(ids[0]).not.toBe(ids[1]);
    for (const id of ids) expect(id).toMatch(/^mark[A-Za-z0-9]+-clip$/);
  });

  it("is an image with a title, and hidden without one", () => {
    expect(renderToStaticMarkup(<BrandMark title="Kivo" />)).toMatch(/role="img" aria-label="Kivo"/);
    expect(renderToStaticMarkup(<BrandMark variant="mono" />)).toMatch(/aria-hidden="true"/);
  });
});
