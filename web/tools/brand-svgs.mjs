// Writes the nine vector brand files under public/brand/ from the mark's own markup
// (brand/files/brandSvgs.ts). A unit test checks the committed files against it.
// Run: node tools/brand-svgs.mjs
import { build } from "esbuild";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { WEB_ROOT } from "./mark3d-harness.mjs";

const out = await build({
  entryPoints: [join(WEB_ROOT, "brand/files/brandSvgs.ts")],
  bundle: true,
  format: "esm",
  platform: "node",
  write: false,
  alias: { "@": WEB_ROOT },
  logLevel: "silent",
});
const { brandSvgs } = await import(`data:text/javascript;base64,${Buffer.from(out.outputFiles[0].text).toString("base64")}`);
const dir = join(WEB_ROOT, "public/brand");
mkdirSync(dir, { recursive: true });
for (const [name, text] of Object.entries(brandSvgs())) writeFileSync(join(dir, name), text);
console.log("brand vector files written to public/brand/");
