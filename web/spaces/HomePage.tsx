"use client";

import { useEffect } from "react";
import { useRouter, useSearchParams } from "next/navigation";
import { useCompany } from "@/accounts/CompanyProvider";
import { spaceHref } from "@/frame/routes";
import { useWide } from "@/frame/useNow";
import { useMySpaces } from "@/data/spaces";
import { isKind } from "./kinds";
import { Rail } from "./Rail";
import { TabBar } from "./TabBar";

/** "/": the rail with the tab bar on narrow screens; on wide ones straight into the first conversation. */
export function HomePage() {
  const router = useRouter();
  const tab = useSearchParams().get("tab");
  const wide = useWide();
  const { companyId } = useCompany();
  const rows = useMySpaces(companyId);
  const first = rows?.[0]?._id;

  useEffect(() => {
    if (wide && first !== undefined) router.replace(spaceHref(first));
  }, [wide, first, router]);

  return (
    <div className="app-shell flex">
      <Rail />
      <TabBar active={isKind(tab) ? tab : "all"} />
      <main data-page="home" className="hidden flex-1 place-items-center p-8 text-center md:grid">
        <div className="max-w-[46ch]">
          <h1 className="text-[24px] font-semibold tracking-[-0.028em]">{rows === undefined ? "Opening Kivo…" : "Nothing here yet"}</h1>
          {rows?.length === 0 && (
            <p className="mt-2 text-[var(--muted)]">
              You are not in any conversations yet. Use New to start a duet with a colleague, or a loop for a group, and it
              will show up here.
            </p>
          )}
        </div>
      </main>
    </div>
  );
}
