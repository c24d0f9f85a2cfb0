// How the shared parts' checks fared in a timeline written by run.mjs --timeline: live
// queries held for a check, checks sent, how many found the part unchanged, and the
// parts checked most often, with how many of their checks found it changed and how many
// queries they held. A part checked again and again and changed every time held its
// dependents for nothing.
//   node bench/company/checks.mjs FILE [--from MS --to MS] (the window a step's breakdown prints)
import { readFileSync } from "node:fs";
import { arg } from "./setup.mjs";

const file = process.argv[2];
const from = Number(arg("--from", -Infinity));
const to = Number(arg("--to", Infinity));

const parts = new Map();
const part = (r) => {
  let p = parts.get(r);
  if (!p) parts.set(r, (p = { checks: 0, same: 0, changed: 0, held: 0 }));
  return p;
};
let held = 0;
let checks = 0;
let same = 0;
let messages = 0;
for (const line of readFileSync(file, "utf8").split("\n")) {
  if (!line.includes('"e":"held"') && !line.includes('"e":"check"') && !line.includes('"e":"compared"') && !line.includes('"e":"commit"')) continue;
  const x = JSON.parse(line);
  if (x.at < from || x.at > to) continue;
  if (x.e === "held") {
    held++;
    part(x.r).held++;
  } else if (x.e === "check") {
    checks++;
    part(x.r).checks++;
  } else if (x.e === "compared") {
    if (x.same) same++;
    part(x.r)[x.same ? "same" : "changed"]++;
  } else if (x.e === "commit") messages += x.messages?.length ?? 0;
}
console.log(`held for a check ${held}, checks ${checks}, found unchanged ${same}${messages ? `, messages ${messages}, checks per message ${(checks / messages).toFixed(1)}` : ""}`);
const top = [...parts.values()].sort((a, b) => b.checks - a.checks).slice(0, 8);
console.log(`parts checked most: checks (changed/unchanged) held: ${top.map((p) => `${p.checks} (${p.changed}/${p.same}) ${p.held}`).join("; ")}`);
const alwaysChanged = [...parts.values()].filter((p) => p.checks >= 10 && p.same === 0);
console.log(`parts checked ≥ 10 times and changed every time: ${alwaysChanged.length}, holding ${alwaysChanged.reduce((n, p) => n + p.held, 0)}`);
