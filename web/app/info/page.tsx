import { Suspense } from "react";
import { AppGate } from "@/app/_components/AppGate";
import { InfoPage } from "@/app/_components/gatedParts";
import { LoaderPage } from "@/frame/brand/KivoLoader";

export default function Info() {
  return (
    <AppGate>
      <Suspense fallback={<LoaderPage />}>
        <InfoPage />
      </Suspense>
    </AppGate>
  );
}
