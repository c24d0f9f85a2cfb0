import { AppGate } from "@/app/_components/AppGate";

// The gate pre-renders the loading screen and shows the page once sign-in, company,
// onboarding and keys are in place. The page's own content lands inside it.
export default function HomePage() {
  return (
    <AppGate>
      <main data-page="home" />
    </AppGate>
  );
}
