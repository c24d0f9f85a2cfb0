// Reading and writing single documents on behalf of a function: id and table checks,
// reserved fields, and the schema's document validators.
import { jsonToConvex, type Value } from "convex/values";
import type { Store, Doc } from "../storage.js";
import type { Functions } from "../functions.js";
import { compareValues } from "../keys.js";
import { check, type ValidatorJson } from "../validate.js";
import type { JSONValue, ReadSet } from "./types.js";

function parseFieldsJson(value: Record<string, JSONValue>): Record<string, Value | undefined> {
  const out: Record<string, Value | undefined> = {};
  for (const [k, v] of Object.entries(value)) {
    if (v !== null && typeof v === "object" && !Array.isArray(v) && "$undefined" in v) out[k] = undefined;
    else out[k] = jsonToConvex(v as any);
  }
  return out;
}

export class Documents {
  constructor(
    private readonly store: Store,
    private readonly functions: Functions,
  ) {}

  /** The document's raw JSON ("null" when absent), recorded as read. */
  get(reads: ReadSet | null, id: string, table: string | undefined, isSystem: boolean): string {
    const idTable = typeof id === "string" ? this.store.tableOfId(id) : null;
    if (idTable === null || (table !== undefined && table !== null && idTable !== table)) {
      if (table !== undefined && table !== null) throw new Error(`Invalid argument \`id\` for \`db.get\`: "${id}" is not an ID of the table "${table}".`);
      throw new Error(`Invalid argument \`id\` for \`db.get\`: "${id}" is not a valid ID.`);
    }
    if (idTable.startsWith("_") !== isSystem) {
      throw new Error(`${isSystem ? "User" : "System"} tables can only be accessed from db.${isSystem ? "" : "system."}get().`);
    }
    reads?.docs.add(id);
    return this.store.getRaw(id)?.json ?? "null";
  }

  /** The document a write names, or the error for writing to one that does not exist. */
  existing(id: string, table: string | undefined, verb: string): { table: string; doc: Doc } {
    const idTable = typeof id === "string" ? this.store.tableOfId(id) : null;
    const doc = idTable !== null && (!table || table === idTable) ? this.store.get(id) : null;
    if (!doc || idTable === null) throw new Error(`${verb} on nonexistent document ID ${id}`);
    return { table: idTable, doc };
  }

  insert(tableName: unknown, value: Record<string, JSONValue>): string {
    const table = String(tableName);
    if (table.startsWith("_")) throw new Error("System tables (prefixed with `_`) are read-only.");
    const fields = parseFieldsJson(value) as Record<string, Value>;
    for (const k of Object.keys(fields)) if (k.startsWith("_")) throw new Error(`Field names starting with "_" are reserved: ${k}`);
    this.checkDocument(table, fields);
    return this.store.insert(table, fields)._id;
  }

  /** A shallow merge ("patch") or a whole replacement of a document's own fields. */
  update(id: string, tableName: string | undefined, value: Record<string, JSONValue> | undefined, merge: boolean) {
    const { table, doc } = this.existing(id, tableName, merge ? "Update" : "Replace");
    const fields = parseFieldsJson(value ?? {});
    for (const k of ["_id", "_creationTime"]) {
      if (fields[k] !== undefined && compareValues(fields[k], doc[k]) !== 0) {
        throw new Error(`Provided ${k} field does not match the document's ${k}.`);
      }
      delete fields[k];
    }
    const next: Record<string, Value | undefined> = merge ? { ...doc, ...fields } : { ...fields, _id: doc._id, _creationTime: doc._creationTime };
    for (const k of Object.keys(next)) if (next[k] === undefined) delete next[k];
    const { _id, _creationTime, ...userFields } = next as Doc;
    this.checkDocument(table, userFields);
    this.store.replace(table, doc, next as Doc);
  }

  remove(id: string, tableName: string | undefined) {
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
    const err = check(def.documentType as ValidatorJson, fields, "", (id) => this.store.tableOfId(id));
    if (err) throw new Error(`Failed to insert or update a document in table "${table}" because it does not match the schema: ${err}`);
  }
}
