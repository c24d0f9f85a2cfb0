import { LoaderPage } from "@/frame/brand/KivoLoader";

// Until the gate and the page land, the loading screen the gate starts with.
export default function HomePage() {
  return <LoaderPage />;
}
