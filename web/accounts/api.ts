"use client";

import { useCallback } from "react";
import { useMutation } from "convex/react";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { useCompany } from "./CompanyProvider";

/** Creates a company (department trimmed, none when blank) and switches to it. */
export function useCreateCompany(): (name: string, dept: string) => Promise<Id<"companies">> {
  const create = useMutation(api.companies.create);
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
export function useAcceptInvite(): (code: string) => Promise<Id<"companies">> {
  const accept = useMutation(api.invites.accept);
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

/** Invitation codes as typed: upper case, trimmed. */
export function normalCode(raw: string | null | undefined): string {
  return (raw ?? "").trim().toUpperCase();
}

/** The link that opens the join page for a code, on this page's origin. */
export function inviteLink(code: string): string {
  const origin = typeof window === "undefined" ? "" : window.location.origin;
  return `${origin}/join?invite=${code}`;
}
