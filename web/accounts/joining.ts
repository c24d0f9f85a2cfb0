"use client";

// Creating or joining a company, then switching to it: the steps every screen
// that starts or joins one takes together.
import { useCallback } from "react";
import type { Id } from "@/convex/_generated/dataModel";
import { useAcceptInvite } from "@/data/invites";
import { useCreateCompany } from "@/data/companies";
import { useCompany } from "./CompanyProvider";

/** Creates a company (department trimmed, none when blank) and switches to it. */
export function useStartCompany(): (name: string, dept: string) => Promise<Id<"companies">> {
  const create = useCreateCompany();
  const { switchTo } = useCompany();
  return useCallback(
    async (name, dept) => {
      const trimmed = dept.trim();
      const id = await create(trimmed ? { name, dept: trimmed } : { name });
      switchTo(id);
      return id;
    },
    [create, switchTo],
  );
}

/** Accepts an invitation code and switches to the company it joins. */
export function useJoinCompany(): (code: string) => Promise<Id<"companies">> {
  const accept = useAcceptInvite();
  const { switchTo } = useCompany();
  return useCallback(
    async (code) => {
      const id = await accept({ code });
      switchTo(id);
      return id;
    },
    [accept, switchTo],
  );
}
