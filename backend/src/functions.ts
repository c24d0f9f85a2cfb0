// Bundles a convex/ folder with esbuild and loads its modules, so that the
// function files run here exactly as written.
import { build } from "esbuild";
import { readdirSync, statSync, mkdirSync, existsSync, rmSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { fieldOf } from "./runtime/fields.js";
import type { ValidatorJson } from "./validate.js";
import { authLibraryPatches } from "./authPatches.js";
import { valueLibraryPatches } from "./valuePatches.js";
import { syscallLibraryPatches } from "./syscallPatches.js";

export type ConvexFunction = {
  isQuery?: boolean;
  isMutation?: boolean;
  isAction?: boolean;
  isHttp?: boolean;
  isPublic?: boolean;
  isInternal?: boolean;
  invokeQuery?: (argsJson: string) => Promise<string>;
  invokeMutation?: (argsJson: string) => Promise<string>;
  invokeAction?: (requestId: string, argsJson: string) => Promise<string>;
  exportArgs: () => string;
  exportReturns: () => string;
};

export type SchemaJson = {
  tables: { tableName: string; indexes: { indexDescriptor: string; fields: string[] }[]; documentType: ValidatorJson }[];
  schemaValidation: boolean;
};

export type AuthProvider = { domain?: string; applicationID?: string; type?: string; issuer?: string; jwks?: string; algorithm?: string };

export type HttpHandler = { invokeHttpAction(request: Request): Promise<Response> };
type Router = { lookup(path: string, method: string): [HttpHandler, string, string] | null };
/** What a module of the bundle exports, by name: functions, the schema, the router, the auth config. */
type Module = Record<string, unknown>;

/** A registered function: the wrappers mark each with its kind. */
function isConvexFunction(value: unknown): value is ConvexFunction {
  return typeof value === "function" && Boolean(fieldOf(value, "isQuery") || fieldOf(value, "isMutation") || fieldOf(value, "isAction"));
}

/** An object the bundle exports that turns itself into JSON (the schema, validators). */
function exportedJson(value: unknown): string | null {
  const exporter = fieldOf(value, "export");
  return typeof exporter === "function" ? String(exporter.call(value)) : null;
}

function listModules(dir: string, base = ""): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir).sort()) {
    if (name.startsWith(".") || name === "_generated" || name === "node_modules") continue;
    const full = path.join(dir, name);
    const rel = base ? `${base}/${name}` : name;
    if (statSync(full).isDirectory()) out.push(...listModules(full, rel));
    else if (/\.(ts|tsx|js|mjs)$/.test(name) && !name.endsWith(".d.ts") && !/\.test\.(ts|js)$/.test(name)) out.push(rel);
  }
  return out;
}

/** Bundles left by processes that no longer run (a crash skips the clean-up). */
function removeStaleBundles(dir: string) {
  for (const name of readdirSync(dir)) {
    const pid = Number(/^functions-(\d+)-\d+\.mjs$/.exec(name)?.[1]);
    if (!pid || pid === process.pid) continue;
    try {
      process.kill(pid, 0);
    } catch (e) {
      if (fieldOf(e, "code") === "ESRCH") rmSync(path.join(dir, name), { force: true });
    }
  }
}

/** A function's argument and return validators in their JSON form (returns is null when unchecked). */
type Validators = { args: ValidatorJson; returns: ValidatorJson | null };

export class Functions {
  constructor(
    readonly modules: Record<string, Module>,
    /** The bundle the modules came from: query workers load the same file. */
    readonly bundleFile: string,
  ) {}

  /** Loads a bundle built by `load` (in a query worker). */
  static async fromBundle(file: string): Promise<Functions> {
    const bundle: unknown = await import(pathToFileURL(file).href);
    const modules = fieldOf(bundle, "modules");
    if (typeof modules !== "object" || modules === null) throw new Error(`${file} exports no modules.`);
    return new Functions(modules as Record<string, Module>, file);
  }

  static async load(functionsDir: string, outDir: string): Promise<Functions> {
    const dir = path.resolve(functionsDir);
    if (!existsSync(dir)) throw new Error(`No functions folder at ${dir}`);
    const files = listModules(dir);
    const entry =
      files.map((f, i) => `import * as m${i} from ${JSON.stringify("./" + f)};`).join("\n") +
      `\nexport const modules = {${files.map((f, i) => `${JSON.stringify(f.replace(/\.(ts|tsx|js|mjs)$/, ""))}: m${i}`).join(", ")}};\n`;
    mkdirSync(outDir, { recursive: true });
    removeStaleBundles(outDir);
    const outfile = path.join(outDir, `functions-${process.pid}-${Date.now()}.mjs`);
    await build({
      stdin: { contents: entry, resolveDir: dir, sourcefile: "kivo-functions-entry.js", loader: "js" },
      bundle: true,
      platform: "node",
      format: "esm",
      target: "node20",
      outfile,
      sourcemap: "inline",
      logLevel: "silent",
      plugins: [...authLibraryPatches, ...valueLibraryPatches, ...syscallLibraryPatches],
      // Some dependencies are CommonJS and require Node built-ins.
      banner: { js: "import { createRequire as __kivoRequire } from 'node:module'; const require = __kivoRequire(import.meta.url);" },
    });
    return Functions.fromBundle(outfile);
  }

  /** Removes the bundle file once no worker will load it again. */
  dispose() {
    rmSync(this.bundleFile, { force: true });
  }

  /** Functions found by the names they were asked by: every run looks its function up. Names that find none are not kept. */
  private found = new Map<string, Readonly<{ fn: ConvexFunction; path: string }>>();

  /** Finds "module:export" (".js" suffixes and a missing export name mean the default export). */
  lookup(udfPath: string): Readonly<{ fn: ConvexFunction; path: string }> | null {
    if (typeof udfPath !== "string") return null;
    const known = this.found.get(udfPath);
    if (known) return known;
    const found = this.find(udfPath);
    if (found) this.found.set(udfPath, Object.freeze(found));
    return found;
  }

  private find(udfPath: string): { fn: ConvexFunction; path: string } | null {
    const [rawModule, rawName] = udfPath.includes(":") ? udfPath.split(":", 2) : [udfPath, "default"];
    const mod = rawModule.replace(/\.js$/, "");
    const name = rawName || "default";
    const m = this.modules[mod];
    if (!m || !Object.prototype.hasOwnProperty.call(m, name)) return null;
    const fn = m[name];
    if (!isConvexFunction(fn)) return null;
    return { fn, path: `${mod}:${name}` };
  }

  // The modules never change once loaded, so their exported JSON is parsed once.
  private schemaCache: { schema: SchemaJson | null; byTable: Map<string, SchemaJson["tables"][number]> } | undefined;
  private validatorCache = new WeakMap<ConvexFunction, Validators>();

  get schema(): SchemaJson | null {
    return this.parsedSchema().schema;
  }

  /** The schema's definition of a table, if the schema declares it. */
  tableSchema(table: string): SchemaJson["tables"][number] | undefined {
    return this.parsedSchema().byTable.get(table);
  }

  private parsedSchema() {
    if (!this.schemaCache) {
      const json = exportedJson(this.modules["schema"]?.default);
      // The schema's own JSON form.
      const schema = json === null ? null : (JSON.parse(json) as SchemaJson);
      this.schemaCache = { schema, byTable: new Map((schema?.tables ?? []).map((t) => [t.tableName, t])) };
    }
    return this.schemaCache;
  }

  /** A function's argument and return validators in their JSON form (returns is null when unchecked). */
  validators(fn: ConvexFunction): Validators {
    let v = this.validatorCache.get(fn);
    // The validators' own JSON forms.
    if (!v) this.validatorCache.set(fn, (v = { args: JSON.parse(fn.exportArgs()) as ValidatorJson, returns: JSON.parse(fn.exportReturns()) as ValidatorJson | null }));
    return v;
  }

  get router(): Router | null {
    const r = this.modules["http"]?.default;
    return typeof fieldOf(r, "lookup") === "function" ? (r as Router) : null;
  }

  get authProviders(): AuthProvider[] {
    const providers = fieldOf(this.modules["auth.config"]?.default, "providers");
    return Array.isArray(providers) ? (providers as AuthProvider[]) : [];
  }
}
