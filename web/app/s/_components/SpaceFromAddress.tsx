"use client";

import { useSearchParams } from "next/navigation";
import { PlainConversation } from "@/conversation/PlainConversation";

/** The conversation named by the address's `id`. */
export function SpaceFromAddress() {
  const spaceId = useSearchParams().get("id") ?? "";
  return <PlainConversation key={spaceId} spaceId={spaceId} />;
}
