import { Suspense } from "react";
import { SignedOutStart } from "@/accounts/SignedOutStart";
import { AppGate } from "@/app/_components/AppGate";
import { HomePage } from "@/app/_components/gatedParts";
import { LoaderPage } from "@/frame/brand/KivoLoader";

// The gate pre-renders the loading screen and shows the page once sign-in, company,
// onboarding and keys are in place. The query string is read below the suspense boundary.
// Signed out, the window leaves for sign-in before any of it runs.
export default function Home() {
  return (
    <>
      <SignedOutStart />
      <AppGate>
        <Suspense fallback={<LoaderPage />}>
          <HomePage />
        </Suspense>
      </AppGate>
    </>
  );
}
