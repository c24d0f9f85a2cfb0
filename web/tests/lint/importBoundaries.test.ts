import { ESLint } from "eslint";
import { fileURLToPath } from "node:url";
import { describe, expect, test } from "vitest";

// The import directions the lint configuration holds, tried on one-line files
// placed in each folder. The imported modules are real: an import the resolver
// could not find would pass silently, so each "blocked" row also proves resolution.
const web = fileURLToPath(new URL("../..", import.meta.url));
const eslint = new ESLint({ cwd: web });

async function rulesHit(filePath: string, from: string): Promise<(string | null)[]> {
  const [result] = await eslint.lintText(`import * as probe from "${from}";\nexport { probe };\n`, { filePath });
  return result.messages.map((m) => m.ruleId);
}

async function blocked(filePath: string, from: string): Promise<boolean> {
  return (await rulesHit(filePath, from)).includes("import/no-restricted-paths");
}

const cases: [file: string, from: string, isBlocked: boolean][] = [
  // The frame is the ground floor.
  ["frame/probe.ts", "@/accounts/CompanyProvider", true],
  ["frame/probe.ts", "@/sealing/E2EEProvider", true],
  ["frame/probe.ts", "@/convex/shared/limits", false],
  ["frame/probe.ts", "@/convex/_generated/api", false],
  // Server code stays on the server; shared values stand alone.
  ["frame/probe.ts", "@/convex/lib/access", true],
  ["convex/probe.ts", "../frame/shapes", true],
  ["convex/lib/probe.ts", "../../accounts/activeCompany", true],
  ["convex/shared/probe.ts", "../lib/access", true],
  ["convex/probe.ts", "./shared/preferences", false],
  // Layers: lower never imports higher, higher may import lower.
  ["frame/probe.ts", "@/data/spaces", true],
  ["data/probe.ts", "@/sealing/E2EEProvider", true],
  ["data/probe.ts", "@/accounts/CompanyProvider", true],
  ["sealing/probe.ts", "@/data/keys", false],
  ["sealing/probe.ts", "../accounts/CompanyProvider", true],
  ["accounts/probe.ts", "@/sealing/E2EEProvider", false],
  ["spaces/probe.tsx", "@/accounts/CompanyProvider", false],
  ["accounts/probe.ts", "@/app/_components/AppGate", true],
  // Features stand side by side: each uses the base layers, none another feature.
  ["reminders/probe.ts", "@/accounts/CompanyProvider", false],
  ["reminders/probe.ts", "@/data/notes", false],
  ["notes/probe.tsx", "@/frame/pieces", false],
  ["settings/probe.tsx", "@/sealing/E2EEProvider", false],
  ["reminders/probe.ts", "@/spaces/Rail", true],
  ["reminders/probe.ts", "@/notes/NotesView", true],
  ["reminders/probe.ts", "@/settings/SettingsSheet", true],
  ["spaces/probe.tsx", "@/reminders/DueBanner", true],
  ["spaces/probe.tsx", "@/settings/SettingsSheet", true],
  ["settings/probe.tsx", "@/spaces/Rail", true],
  ["conversation/probe.tsx", "@/reminders/ReminderPicker", true],
  ["conversation/probe.tsx", "@/notes/NotesView", true],
  ["notes/probe.tsx", "@/reminders/reminderTimes", true],
  ["notes/probe.tsx", "@/conversation/ConversationView", true],
  ["notes/probe.test.tsx", "@/reminders/ReminderPicker", true],
  ["spaces/probe.tsx", "@/app/_components/PageFrame", true],
  // A base layer never imports a feature.
  ["frame/probe.ts", "@/reminders/dueNudge", true],
  ["accounts/probe.ts", "@/settings/SettingsSheet", true],
  ["data/probe.ts", "@/notes/NotesView", true],
  // Brand uses the frame only; app composes anything.
  ["brand/probe.ts", "@/accounts/CompanyProvider", true],
  ["brand/probe.ts", "@/frame/brand/BrandMark", false],
  ["app/probe.tsx", "@/accounts/CompanyProvider", false],
  ["app/probe.tsx", "@/reminders/DueBanner", false],
  ["app/probe.tsx", "@/spaces/Rail", false],
  // Test helpers: for tests only, and they import no subsystem.
  ["accounts/probe.ts", "@/testing/render", true],
  ["accounts/probe.test.tsx", "@/testing/render", false],
  ["convex/probe.ts", "../testing/backendFixture", true],
  ["convex/probe.test.ts", "../testing/backendFixture", false],
  ["testing/probe.ts", "@/accounts/CompanyProvider", true],
];

describe("import boundaries", () => {
  test.each(cases)("%s importing %s: blocked %s", async (file, from, isBlocked) => {
    expect(await blocked(file, from)).toBe(isBlocked);
  }, 60_000);

  const serverCalls: [file: string, source: string, isBlocked: boolean][] = [
    ["accounts/Probe.tsx", 'import { useQuery } from "convex/react";', true],
    ["spaces/Probe.tsx", 'import { api } from "../convex/_generated/api";', true],
    ["accounts/Probe.tsx", 'import { useConvexAuth } from "convex/react";', false],
    ["data/companies.ts", 'import { useQuery } from "convex/react";', false],
    ["data/spaces.ts", 'import { api } from "@/convex/_generated/api";', false],
    ["accounts/api.ts", 'import { useQuery } from "convex/react";', true],
    ["accounts/Probe.test.tsx", 'import { api } from "@/convex/_generated/api";', false],
    ["conversation/types.ts", 'import type { api } from "@/convex/_generated/api";', false],
    ["conversation/optimistic.ts", 'import { api } from "@/convex/_generated/api";', true],
  ];
  test.each(serverCalls)("server calls only through data/: %s with %s, blocked %s", async (filePath, source, isBlocked) => {
    const [result] = await eslint.lintText(`${source}\nexport const probe = 1;\n`, { filePath });
    expect(result.messages.some((m) => m.ruleId === "@typescript-eslint/no-restricted-imports")).toBe(isBlocked);
  }, 60_000);

  test("an import the resolver cannot find is an error of its own, not a silent pass", async () => {
    expect(await rulesHit("frame/probe.ts", "@/acounts/CompanyProvider")).toContain("import/no-unresolved");
  }, 60_000);
});
