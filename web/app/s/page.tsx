import { Suspense } from "react";
import { AppGate } from "@/app/_components/AppGate";
import { PageFrame, SpaceFromAddress } from "@/app/_components/gatedParts";
import { LoaderPage } from "@/frame/brand/KivoLoader";

// The gate pre-renders the loading screen and shows the page once sign-in, company,
// onboarding and keys are in place; the conversation comes from the address, with
// the rail beside it on wide screens.
export default function SpacePage() {
  return (
    <AppGate>
      <Suspense fallback={<LoaderPage />}>
        <PageFrame>
          <main data-page="s" className="flex min-w-0 flex-1 flex-col">
            <SpaceFromAddress />
          </main>
        </PageFrame>
      </Suspense>
    </AppGate>
  );
}
