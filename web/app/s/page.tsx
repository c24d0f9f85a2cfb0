import { Suspense } from "react";
import { AppGate } from "@/app/_components/AppGate";
import { SpaceFromAddress } from "./_components/SpaceFromAddress";

// The gate pre-renders the loading screen and shows the page once sign-in, company,
// onboarding and keys are in place; the conversation comes from the address.
export default function SpacePage() {
  return (
    <AppGate>
      <main data-page="s">
        <Suspense>
          <SpaceFromAddress />
        </Suspense>
      </main>
    </AppGate>
  );
}
