// Reading and writing single documents on behalf of a function: id and table checks,
// reserved fields, and the schema's document validators.
import { jsonToConvex, type Value } from "convex/values";
import type { Store, Doc } from "../storage.js";
import type { Functions } from "../functions.js";
import { compareValues } from "../keys.js";
import { check } from "../validate.js";
import type { JSONValue, JsonObject, ReadSet } from "./types.js";
import { isJsonObject, shown } from "./fields.js";

function parseFieldsJson(value: JsonObject): Record<string, Value | undefined> {
  const out: Record<string, Value | undefined> = {};
  for (const [k, v] of Object.entries(value)) {
    if (isJsonObject(v) && "$undefined" in v) out[k] = undefined;
    else out[k] = jsonToConvex(v);
  }
  return out;
}

/** The fields that have a value: a field set to undefined is left out. */
function defined(fields: Record<string, Value | undefined>): Record<string, Value> {
  const out: Record<string, Value> = {};
  for (const [k, v] of Object.entries(fields)) if (v !== undefined) out[k] = v;
  return out;
}

export class Documents {
  constructor(
    private readonly store: Store,
    private readonly functions: Functions,
  ) {}

  /** The document's raw JSON ("null" when absent), recorded as read. */
  get(reads: ReadSet | null, id: JSONValue | undefined, table: JSONValue | undefined, isSystem: boolean): string {
    const idTable = typeof id === "string" ? this.store.tableOfId(id) : null;
    if (typeof id !== "string" || idTable === null || (table !== undefined && table !== null && idTable !== table)) {
      if (table !== undefined && table !== null) throw new Error(`Invalid argument \`id\` for \`db.get\`: "${shown(id)}" is not an ID of the table "${shown(table)}".`);
      throw new Error(`Invalid argument \`id\` for \`db.get\`: "${shown(id)}" is not a valid ID.`);
    }
    if (idTable.startsWith("_") !== isSystem) {
      throw new Error(`${isSystem ? "User" : "System"} tables can only be accessed from db.${isSystem ? "" : "system."}get().`);
    }
    reads?.docs.add(id);
    return this.store.getRaw(id)?.json ?? "null";
  }

  /** The document a write names, or the error for writing to one that does not exist. */
  existing(id: JSONValue | undefined, table: JSONValue | undefined, verb: string): { table: string; doc: Doc } {
    const idTable = typeof id === "string" ? this.store.tableOfId(id) : null;
    const doc = typeof id === "string" && idTable !== null && (!table || table === idTable) ? this.store.get(id) : null;
    if (!doc || idTable === null) throw new Error(`${verb} on nonexistent document ID ${shown(id)}`);
    return { table: idTable, doc };
  }

  insert(tableName: JSONValue | undefined, value: JsonObject): string {
    const table = shown(tableName);
    if (table.startsWith("_")) throw new Error("System tables (prefixed with `_`) are read-only.");
    const given = parseFieldsJson(value);
    for (const k of Object.keys(given)) if (k.startsWith("_")) throw new Error(`Field names starting with "_" are reserved: ${k}`);
    const fields = defined(given);
    this.checkDocument(table, fields);
    return this.store.insert(table, fields)._id;
  }

  /** A shallow merge ("patch") or a whole replacement of a document's own fields. */
  update(id: JSONValue | undefined, tableName: JSONValue | undefined, value: JsonObject | undefined, merge: boolean) {
    const { table, doc } = this.existing(id, tableName, merge ? "Update" : "Replace");
    const fields = parseFieldsJson(value ?? {});
    for (const k of ["_id", "_creationTime"]) {
      if (fields[k] !== undefined && compareValues(fields[k], doc[k]) !== 0) {
        throw new Error(`Provided ${k} field does not match the document's ${k}.`);
      }
      delete fields[k];
    }
    const next: Doc = { ...defined(merge ? { ...doc, ...fields } : fields), _id: doc._id, _creationTime: doc._creationTime };
    const { _id, _creationTime, ...userFields } = next;
    this.checkDocument(table, userFields);
    this.store.replace(table, doc, next);
  }

  remove(id: JSONValue | undefined, tableName: JSONValue | undefined) {
    const { table, doc } = this.existing(id, tableName, "Delete");
    this.store.remove(table, doc);
  }

  private checkDocument(table: string, fields: Record<string, Value>) {
    const schema = this.functions.schema;
    if (!schema || !schema.schemaValidation) return;
    const def = this.functions.tableSchema(table);
    if (!def) {
      throw new Error(`Failed to insert or update a document in table "${table}" because it does not match the schema: the table is not in the schema.`);
    }
    const err = check(def.documentType, fields, "", (id) => this.store.tableOfId(id));
    if (err) throw new Error(`Failed to insert or update a document in table "${table}" because it does not match the schema: ${err}`);
  }
}
