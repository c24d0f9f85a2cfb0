// Comparing screenshots in the page itself (its canvas decodes the PNGs).

/**
 * How far two PNG screenshots differ: the mean difference over all bytes of their pixels
 * (0-255, alpha included) and the largest difference of a colour channel. `b` is drawn at
 * `a`'s size.
 */
export async function pictureDiff(page, a, b) {
  return page.evaluate(async ([x, y]) => {
    const load = (b64) => createImageBitmap(new Blob([Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0))], { type: "image/png" }));
    const [ia, ib] = await Promise.all([load(x), load(y)]);
    const c = new OffscreenCanvas(ia.width, ia.height);
    const g = c.getContext("2d");
    g.drawImage(ia, 0, 0);
    const da = g.getImageData(0, 0, ia.width, ia.height).data;
    g.clearRect(0, 0, ia.width, ia.height);
    g.drawImage(ib, 0, 0, ia.width, ia.height);
    const db = g.getImageData(0, 0, ia.width, ia.height).data;
    let sum = 0;
    let max = 0;
    for (let i = 0; i < da.length; i++) {
      const d = Math.abs(da[i] - db[i]);
      sum += d;
      if (i % 4 !== 3) max = Math.max(max, d);
    }
    return { mean: sum / da.length, max };
  }, [a.toString("base64"), b.toString("base64")]);
}
