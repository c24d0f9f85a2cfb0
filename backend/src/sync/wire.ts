// The sync protocol's server messages as the client reads them.
import type { Outcome } from "../runtime.js";
import type { QueryOutcome } from "../runtime/queryPool.js";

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

/** `modifications` are query-set modifications already serialised. */
export function transitionText(start: Version, end: Version, modifications: string[]): string {
  return `{"type":"Transition","startVersion":${versionJson(start)},"endVersion":${versionJson(end)},"modifications":[${modifications.join(",")}]}`;
}

export function queryRemovedText(queryId: number): string {
  return `{"type":"QueryRemoved","queryId":${queryId}}`;
}

/**
 * A query result as a query-set modification, serialised once for every connection:
 * `head + queryId + prefix + value + tail`. The function's JSON text (`value`) is kept
 * once, as the worker sent it: text joined to it around it would be a second copy of
 * the result per live query once a send flattened it.
 */
export type Modification = { head: string; prefix: string; value: string; tail: string };

export function modificationText(m: Modification, queryId: number): string {
  return m.head + queryId + m.prefix + m.value + m.tail;
}

/** The result as a modification, and `resultText` that tells results apart (the value itself when it succeeded: no JSON text starts with "e"). */
export function queryResultText(outcome: QueryOutcome, journal: string): { resultText: string; modification: Modification } {
  if (outcome.ok) {
    // The function's own JSON text, used as it is: parsing and printing it again would only cost.
    const value = outcome.json;
    return { resultText: value, modification: { head: `{"type":"QueryUpdated","queryId":`, prefix: `,"value":`, value, tail: `,"logLines":[],"journal":${journal}}` } };
  }
  const data = outcome.data !== undefined ? `,"errorData":${JSON.stringify(outcome.data)}` : "";
  return {
    resultText: `e${JSON.stringify(outcome)}`,
    modification: { head: `{"type":"QueryFailed","queryId":`, prefix: "", value: "", tail: `,"errorMessage":${JSON.stringify(outcome.message)},"logLines":[],"journal":${journal}${data}}` },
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
