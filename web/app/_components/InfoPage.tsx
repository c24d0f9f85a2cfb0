"use client";

import { useEffect } from "react";
import { useRouter, useSearchParams } from "next/navigation";
import { PageFrame } from "./PageFrame";
import { SpaceDetails } from "@/spaces/SpaceDetails";

/** "/info?id=…&from=…": the rail on wide screens beside one space's details. */
export function InfoPage() {
  const router = useRouter();
  const params = useSearchParams();
  const id = params.get("id");
  useEffect(() => {
    if (!id) router.replace("/");
  }, [id, router]);
  if (!id) return null;
  return (
    <PageFrame>
      <SpaceDetails key={id} spaceId={id} from={params.get("from")} />
    </PageFrame>
  );
}
