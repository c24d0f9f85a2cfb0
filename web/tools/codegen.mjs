// Writes convex/_generated/ (api, server, dataModel) from the modules in convex/.
// The CLI's own codegen needs a live deployment; the templates it uses do not,
// so we call them directly and get the same typed files offline.
import { readdirSync, mkdirSync, writeFileSync, readFileSync, existsSync } from "node:fs";
import { join, relative, dirname } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createRequire } from "node:module";

const webDir = join(dirname(fileURLToPath(import.meta.url)), "..");
const convexDir = join(webDir, "convex");
const hasSchema = existsSync(join(convexDir, "schema.ts"));
const outDir = join(convexDir, "_generated");

const require = createRequire(join(webDir, "package.json"));
const templatesDir = join(dirname(require.resolve("convex/package.json")), "dist/esm/cli/codegen_templates");
const load = (name) => import(pathToFileURL(join(templatesDir, name)).href);
const { apiCodegen } = await load("api.js");
const { serverCodegen } = await load("server.js");

// Function modules: every .ts/.js file under convex/ except generated, config, schema and tests.
function modulePaths(dir) {
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name === "_generated" || entry.name.startsWith(".") || entry.name === "node_modules") continue;
      found.push(...modulePaths(full));
    } else if (/\.(ts|js)$/.test(entry.name) && !/\.d\.ts$/.test(entry.name)) {
      const rel = relative(convexDir, full).replace(/\\/g, "/");
      if (/(^|\/)(schema|auth\.config|convex\.config)\.(ts|js)$/.test(rel)) continue;
      if (/\.test\.(ts|js)$/.test(rel) || rel.includes(" ") || rel.startsWith("_")) continue;
      found.push(rel);
    }
  }
  return found.sort();
}

// The CLI's data-model template drags in its terminal helpers; this is the same text.
function dataModelTS() {
  if (!hasSchema) throw new Error("convex/schema.ts is missing");
  return `/* eslint-disable */
/** Generated data model types. Do not edit: run \`npm run codegen\`. */
import type { DataModelFromSchemaDefinition, DocumentByName, TableNamesInDataModel, SystemTableNames } from "convex/server";
import type { GenericId } from "convex/values";
import schema from "../schema.js";

export type TableNames = TableNamesInDataModel<DataModel>;
export type Doc<TableName extends TableNames> = DocumentByName<DataModel, TableName>;
export type Id<TableName extends TableNames | SystemTableNames> = GenericId<TableName>;
export type DataModel = DataModelFromSchemaDefinition<typeof schema>;
`;
}

const paths = modulePaths(convexDir);
const files = {
  "api.ts": apiCodegen(paths, { useTypeScript: true }).TS,
  "server.ts": serverCodegen({ useTypeScript: true }).TS,
  "dataModel.ts": dataModelTS(),
};

mkdirSync(outDir, { recursive: true });
let changed = 0;
for (const [name, text] of Object.entries(files)) {
  const target = join(outDir, name);
  if (existsSync(target) && readFileSync(target, "utf8") === text) continue;
  writeFileSync(target, text);
  changed++;
}
console.log(`convex codegen: ${paths.length} modules, ${changed} files written`);
