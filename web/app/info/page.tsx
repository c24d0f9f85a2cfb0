import { Suspense } from "react";
import { AppGate } from "@/app/_components/AppGate";
import { InfoPage } from "@/app/_components/InfoPage";

export default function Info() {
  return (
    <AppGate>
      <Suspense>
        <InfoPage />
      </Suspense>
    </AppGate>
  );
}
