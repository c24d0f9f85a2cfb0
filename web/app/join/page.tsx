import { Suspense } from "react";
import { LoaderPage } from "@/frame/brand/KivoLoader";
import { JoinPage } from "@/accounts/JoinPage";

export default function JoinRoute() {
  return (
    <Suspense fallback={<LoaderPage />}>
      <JoinPage />
    </Suspense>
  );
}
