// The sync protocol's server messages as the client reads them.
import type { Outcome } from "../runtime.js";
import type { QueryOutcome } from "../runtime/queryPool.js";
import { sameBytes, type Message, type TextBytes } from "../runtime/textBytes.js";
import { KeptTexts } from "./keptTexts.js";

export type Version = { querySet: number; identity: number; ts: bigint };

/** Recent timestamps' text: a fan-out names the same few in thousands of transitions. */
const tsText = new Map<bigint, string>();
const tsBuf = Buffer.alloc(8);

export function encodeTs(ts: bigint): string {
  let text = tsText.get(ts);
  if (text === undefined) {
    tsBuf.writeBigUInt64LE(ts);
    text = tsBuf.toString("base64");
    if (tsText.size >= 256) tsText.clear();
    tsText.set(ts, text);
  }
  return text;
}

function versionJson(v: Version) {
  return `{"querySet":${v.querySet},"identity":${v.identity},"ts":"${encodeTs(v.ts)}"}`;
}

export function queryRemovedText(queryId: number): string {
  return `{"type":"QueryRemoved","queryId":${queryId}}`;
}

/**
 * A query result as a query-set modification, made once for every connection:
 * `head + queryId + prefix + value + tail`. The value is the function's JSON as the
 * worker's bytes, in parts shared with other results: copied only into the frame.
 */
export type Modification = { head: string; prefix: string; value: TextBytes; tail: string };

/** Tells results apart: a value's bytes, or a failure's text (no JSON text starts with "e"). */
export type ResultText = TextBytes | string;

export function sameResult(a: ResultText | null, b: ResultText): boolean {
  if (a === b) return true;
  return a !== null && typeof a !== "string" && typeof b !== "string" && sameBytes(a, b);
}

/** A transition as the bytes of one message, in parts. `removed` come first, then `changed`. */
export function transitionBytes(start: Version, end: Version, removed: number[], changed: { m: Modification; queryId: number }[]): Message {
  const parts: Message["parts"] = [];
  let size = 0;
  let text = `{"type":"Transition","startVersion":${versionJson(start)},"endVersion":${versionJson(end)},"modifications":[`;
  let first = true;
  for (const queryId of removed) {
    text += (first ? "" : ",") + queryRemovedText(queryId);
    first = false;
  }
  for (const { m, queryId } of changed) {
    text += (first ? "" : ",") + m.head + queryId + m.prefix;
    first = false;
    if (m.value.size) {
      parts.push(text);
      size += Buffer.byteLength(text);
      parts.push(m.value);
      size += m.value.size;
      text = "";
    }
    text += m.tail;
  }
  text += "]}";
  parts.push(text);
  size += Buffer.byteLength(text);
  return { parts, size };
}

const NO_VALUE: TextBytes = { parts: [], size: 0 };

const keptTexts = new KeptTexts();

/** The result as a modification, and the `resultText` that tells it apart from others. */
export function queryResultText(outcome: QueryOutcome, journal: string): { resultText: ResultText; modification: Modification } {
  if (outcome.ok) {
    // The function's own JSON, used as it is: parsing and printing it again would only cost.
    const value = keptTexts.of(outcome.json);
    return { resultText: value, modification: { head: `{"type":"QueryUpdated","queryId":`, prefix: `,"value":`, value, tail: `,"logLines":[],"journal":${journal}}` } };
  }
  const data = outcome.data !== undefined ? `,"errorData":${JSON.stringify(outcome.data)}` : "";
  return {
    resultText: `e${JSON.stringify(outcome)}`,
    modification: { head: `{"type":"QueryFailed","queryId":`, prefix: "", value: NO_VALUE, tail: `,"errorMessage":${JSON.stringify(outcome.message)},"logLines":[],"journal":${journal}${data}}` },
  };
}

/** The answer to a mutation (with the commit's `ts` when it succeeded) or an action. */
export function functionResponse(type: "MutationResponse" | "ActionResponse", requestId: number, outcome: Outcome & { ts?: bigint }) {
  if (outcome.ok) {
    return { type, requestId, success: true, result: outcome.value, ...(outcome.ts !== undefined ? { ts: encodeTs(outcome.ts) } : {}), logLines: [] };
  }
  return {
    type,
    requestId,
    success: false,
    result: outcome.message,
    logLines: [],
    ...(outcome.data !== undefined ? { errorData: outcome.data } : {}),
  };
}
