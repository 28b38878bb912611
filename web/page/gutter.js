// Line labels beside a scrolling text, drawn for the lines in view only: a
// file or a listing of 150,000 lines would otherwise cost seconds of layout.

export class Gutter {
  /**
   * @param {HTMLElement} element  the gutter, beside the scroller
   * @param {HTMLElement} scroller  the element whose lines it labels
   */
  constructor(element, scroller) {
    this.element = element;
    this.scroller = scroller;
    this.lines = document.createElement('div');
    element.appendChild(this.lines);
    this.count = 0;
    /** @type {(index: number) => string} */
    this.label = () => '';
    this.pending = false;
    scroller.addEventListener('scroll', () => this.drawSoon());
    window.addEventListener('resize', () => this.drawSoon());
  }

  /**
   * Labels lines 0 .. count-1 with label(index).
   * @param {number} count
   * @param {(index: number) => string} label
   */
  set(count, label) {
    this.count = count;
    this.label = label;
    this.element.style.minWidth = (String(count).length + 2) + 'ch';
    this.drawSoon();
  }

  // Drawing reads the layout: once a frame, when the browser lays out anyway.
  drawSoon() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.draw();
    });
  }

  draw() {
    const style = getComputedStyle(this.scroller);
    const lineHeight = parseFloat(style.lineHeight);
    const padding = parseFloat(style.paddingTop);
    const top = this.scroller.scrollTop;
    const first = Math.max(0, Math.floor((top - padding) / lineHeight));
    const end = Math.min(this.count, first + Math.ceil(this.scroller.clientHeight / lineHeight) + 2);
    const labels = [];
    for (let i = first; i < end; ++i) labels.push(this.label(i));
    this.lines.textContent = labels.join('\n');
    this.lines.style.transform = `translateY(${padding + first * lineHeight - top}px)`;
  }
}

/**
 * The number of lines of a text: one more than its line feeds.
 * @param {string} text
 */
export function countLines(text) {
  let count = 1;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) ++count;
  return count;
}
