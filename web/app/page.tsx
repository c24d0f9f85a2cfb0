import { Suspense } from "react";
import { AppGate } from "@/app/_components/AppGate";
import { HomePage } from "@/app/_components/gatedParts";
import { LoaderPage } from "@/frame/brand/KivoLoader";

// The gate pre-renders the loading screen and shows the page once sign-in, company,
// onboarding and keys are in place. The query string is read below the suspense boundary.
export default function Home() {
  return (
    <AppGate>
      <Suspense fallback={<LoaderPage />}>
        <HomePage />
      </Suspense>
    </AppGate>
  );
}
