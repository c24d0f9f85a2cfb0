"use client";

import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/data/profiles";
import { usePeople } from "@/data/spaces";
import { candidates } from "./people";

/** What both new-conversation dialogs read: the company, its people, and those the search offers. */
export function useCandidates(search: string) {
  const { companyId } = useCompany();
  const people = usePeople(companyId);
  const me = useMyProfile(companyId);
  return { companyId, people, list: people === undefined ? undefined : candidates(people, me?.userId, search) };
}
