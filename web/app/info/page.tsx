import { EncryptionGate } from "@/sealing/EncryptionGate";

// The gate pre-renders the loading screen and shows the page once sign-in, company,
// onboarding and keys are in place. The page's own content lands inside it.
export default function InfoPage() {
  return (
    <EncryptionGate>
      <main data-page="info" />
    </EncryptionGate>
  );
}
