import { TurntablePage } from "@/brand/pages/TurntablePage";

export default TurntablePage;
