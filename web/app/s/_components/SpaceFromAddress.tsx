"use client";

import { useEffect } from "react";
import { useRouter, useSearchParams } from "next/navigation";
import { ConversationView } from "@/conversation/ConversationView";
import { backHref, infoHref } from "@/frame/routes";

/** The conversation named by the address's `id`; without one, home. */
export function SpaceFromAddress() {
  const params = useSearchParams();
  const router = useRouter();
  const id = params.get("id");
  const from = params.get("from") ?? undefined;
  useEffect(() => {
    if (!id) router.replace("/");
  }, [id, router]);
  if (!id) return null;
  return (
    <div className="app-shell">
      <ConversationView key={id} spaceId={id} backHref={backHref(from)} detailsHref={infoHref(id, from)} />
    </div>
  );
}
