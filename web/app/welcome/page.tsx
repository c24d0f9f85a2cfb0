import { WelcomePage } from "@/accounts/WelcomePage";

export default function WelcomeRoute() {
  return <WelcomePage />;
}
