// A bundling step that rewrites one library module as it is read.
import { readFile } from "node:fs/promises";
import type { Plugin } from "esbuild";

/** The module whose path matches `filter`, passed through `patch` (which throws where the module changed). */
export function patchedModule(name: string, filter: RegExp, patch: (source: string, file: string) => string): Plugin {
  return {
    name,
    setup(build) {
      build.onLoad({ filter }, async (args) => ({ contents: patch(await readFile(args.path, "utf8"), args.path), loader: "js" }));
    },
  };
}
