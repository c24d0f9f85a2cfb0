"use client";

import { useEffect } from "react";
import { useRouter, useSearchParams } from "next/navigation";
import { Rail } from "./Rail";
import { SpaceDetails } from "./SpaceDetails";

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
    <div className="app-shell flex">
      <div className="hidden md:flex">
        <Rail />
      </div>
      <SpaceDetails key={id} spaceId={id} from={params.get("from")} />
    </div>
  );
}
